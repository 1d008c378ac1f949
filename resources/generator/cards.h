// The small pictures: the two quality notices, the key legend and the icon.
#pragma once

#include <filesystem>

#include "image.h"

namespace velmarin::pictures {

enum class Quality { medium, low };

// 610 x 80: the panorama runs in this quality; the graphics card may not
// support high-quality OpenGL. Turkish above, English below.
Image make_notice(const std::filesystem::path& font_dir, Quality quality);
// 650 x 286: the viewer's keys in four groups, the mouse, the version.
Image make_legend(const std::filesystem::path& font_dir);
// 48 x 48: a computer monitor with a white screen.
Image make_icon();

}  // namespace velmarin::pictures
