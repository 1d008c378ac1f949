// The round trip of the texture load: a picture from JPEG bytes, saved by the
// picture facility as a BMP file in drive C and read back by the viewer's
// read-back, gives back exactly the picture's pixels, blue-green-red, bottom
// row first, each row padded with zeros to 4 bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "texture_read.h"
#include "velmarin/forms/files.h"
#include "velmarin/forms/forms.h"
#include "velmarin/platform/error.h"
#include "velmarin/platform/picture.h"

namespace {

std::vector<std::uint8_t> expected_rows(const velmarin::platform::Picture& picture) {
    const std::size_t width = std::size_t(picture.width());
    const std::size_t height = std::size_t(picture.height());
    const std::size_t row = std::size_t(velmarin::viewer::padded_row_bytes(picture.width()));
    const std::vector<std::uint8_t>& rgb = picture.rgb();
    std::vector<std::uint8_t> rows(row * height, 0);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* from = rgb.data() + (height - 1 - y) * width * 3;
        std::uint8_t* to = rows.data() + y * row;
        for (std::size_t x = 0; x < width; ++x, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace forms = velmarin::forms;
    using velmarin::platform::Picture;
    // Beside the scratch folder, so the round trip needs no folder of its own.
    constexpr const char* kScratchFile = "C:\\roundtrip.bmp";
    velmarin::fuzz::private_drive_c();
    std::vector<std::uint8_t> expected;
    try {
        const Picture picture = Picture::from_jpeg(std::span(data, size));
        if (std::uint64_t(picture.width()) * std::uint64_t(picture.height()) > (1u << 18)) return 0;
        expected = expected_rows(picture);
        forms::SavePicture(picture, kScratchFile);
    } catch (const velmarin::RuntimeError&) {
        return 0;
    }
    const velmarin::viewer::ScratchPicture back =
        velmarin::viewer::read_scratch_picture(kScratchFile, forms::FreeFile());
    forms::Kill(kScratchFile);
    if (back.pixels != expected) velmarin::fuzz::broken("the read-back differs from the picture");
    if (back.info_header.biBitCount != 24 || back.file_header.bfOffBits != 54)
        velmarin::fuzz::broken("the saved headers are not those of a 24-bit BMP");
    return 0;
}
