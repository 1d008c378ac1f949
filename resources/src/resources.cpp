#include "velmarin/resources/resources.h"

#include <cctype>
#include <cstddef>

// The bytes of each picture file, placed between two symbols by the generated
// assembler file (see CMakeLists.txt).
#define VELMARIN_EMBEDDED(name)                                                  \
    extern "C" const std::uint8_t velmarin_picture_##name##_begin[];             \
    extern "C" const std::uint8_t velmarin_picture_##name##_end[];               \
    std::span<const std::uint8_t> velmarin::resources::name() {                  \
        return {velmarin_picture_##name##_begin, velmarin_picture_##name##_end}; \
    }

VELMARIN_EMBEDDED(foto_buyuk)
VELMARIN_EMBEDDED(foto_kucuk)
VELMARIN_EMBEDDED(foto_orta_mesaj)
VELMARIN_EMBEDDED(foto_dusuk_mesaj)
VELMARIN_EMBEDDED(yardim)

extern "C" const std::uint8_t velmarin_picture_icon_begin[];
extern "C" const std::uint8_t velmarin_picture_icon_end[];

namespace velmarin::resources {

std::span<const std::uint8_t> icon_rgb() {
    // A binary PPM: "P6", width, height and the largest value, each followed
    // by one blank, then the pixels.
    const std::span<const std::uint8_t> file{velmarin_picture_icon_begin,
                                             velmarin_picture_icon_end};
    std::size_t at = 0;
    for (int field = 0; field < 4 && at < file.size(); ++field) {
        while (at < file.size() && !std::isspace(file[at])) ++at;
        ++at;
    }
    return at <= file.size() ? file.subspan(at) : std::span<const std::uint8_t>{};
}

}  // namespace velmarin::resources
