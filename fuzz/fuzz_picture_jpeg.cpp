// The picture facility's JPEG load: any bytes either give a picture whose
// decoded pixels fill its size, or fail with the run-time error type.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.h"
#include "velmarin/platform/error.h"
#include "velmarin/platform/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using velmarin::platform::Picture;
    try {
        const Picture picture = Picture::from_jpeg(std::span(data, size));
        // The decode's memory grows with the rows the data holds; a small
        // input claiming a huge picture costs little, but decoding it whole
        // is slow, so the run keeps to pictures of up to a megapixel.
        if (std::uint64_t(picture.width()) * std::uint64_t(picture.height()) > (1u << 20)) return 0;
        const auto& rgb = picture.rgb();
        if (rgb.size() != std::size_t(picture.width()) * std::size_t(picture.height()) * 3)
            velmarin::fuzz::broken("the decoded pixels do not fill the picture");
    } catch (const velmarin::RuntimeError&) {
        // Data that is no whole picture: the error the facility promises.
    }
    return 0;
}
