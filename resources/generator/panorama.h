// The interior panorama: one room, ray cast from the camera at its centre
// into an equirectangular picture. Column u of a picture of width W looks
// along longitude 360° * u / W, from +x (u = 0) through +z (W / 4), -x and
// -z (3 W / 4); row v of height H looks at latitude 90° - 180° * v / H, the
// top row at the ceiling straight above, the bottom row at the floor below.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "image.h"

namespace velmarin::pictures {

// A texture point (s across, t up from the bottom row) and the flat colour
// the scene shows there.
struct Mark {
    std::string name;
    double s;
    double t;
    Rgb colour;
    std::string what;
};

struct Panorama {
    Image large;
    Image small;
    std::vector<Mark> marks;
};

// Renders the large picture at `size` with `samples` x `samples` rays a pixel,
// and the small one at half that size from the same rays.
Panorama render_panorama(const std::filesystem::path& font_dir, int size, int samples);

}  // namespace velmarin::pictures
