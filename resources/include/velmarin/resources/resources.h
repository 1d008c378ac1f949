// The program's own pictures, embedded in the executable at build time. The
// names are Turkish: foto_buyuk "large photo", foto_kucuk "small photo",
// foto_orta_mesaj / foto_dusuk_mesaj "medium / low (quality) message",
// yardim "help".
#pragma once

#include <cstdint>
#include <span>

namespace velmarin::resources {

// The panorama, equirectangular: 2048 x 2048 and 1024 x 1024, baseline JPEG.
std::span<const std::uint8_t> foto_buyuk();
std::span<const std::uint8_t> foto_kucuk();
// The notices that the viewer runs in medium or low quality, 610 x 80, baseline JPEG.
std::span<const std::uint8_t> foto_orta_mesaj();
std::span<const std::uint8_t> foto_dusuk_mesaj();
// The key legend, 650 x 286, progressive JPEG.
std::span<const std::uint8_t> yardim();

// The icon: icon_size x icon_size pixels, three bytes each in the order red,
// green, blue, rows top first.
inline constexpr int icon_size = 48;
std::span<const std::uint8_t> icon_rgb();

}  // namespace velmarin::resources
