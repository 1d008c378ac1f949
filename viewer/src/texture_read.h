// The read-back of the texture load: the scratch BMP file that the picture
// facility wrote, read into a pixel buffer for the upload.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmarin/forms/numbers.h"
#include "velmarin/platform/wintypes.h"

namespace velmarin::viewer {

inline constexpr const char* kScratchFolder = "C:\\Qelvard";
inline constexpr const char* kScratchFile = "C:\\Qelvard\\panorama.bmp";

// The upload reads rows padded to GL's unpack alignment, which the load
// leaves at its default of 4, the same padding a BMP file gives its rows.
inline constexpr std::int64_t kRowAlignment = 4;

// The bytes of one row of `width` three-byte pixels with its padding.
constexpr std::int64_t padded_row_bytes(std::int64_t width) {
    return (width * 3 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

// What the read-back found: the two headers as the file gives them, and the
// pixel rows as they lie in the file, bottom row first, three bytes a pixel,
// each row padded to 4 bytes.
struct ScratchPicture {
    BITMAPFILEHEADER file_header{};
    BITMAPINFOHEADER info_header{};
    forms::Integer bytes_per_pixel = 0;
    // Exactly padded_row_bytes(biWidth) x biHeight bytes, all an upload of a
    // biWidth x biHeight picture reads; or empty: no picture.
    std::vector<std::uint8_t> pixels;
};

// Opens the file at a Windows path under the file number, reads the two
// headers and then the pixels from byte 54, and closes the file; a step that
// fails is skipped. Only a 24-bit picture of positive size whose padded rows
// the file holds gets pixels, so the buffer never exceeds the file. The
// pixels are read into `memory`'s storage where it is large enough (memory
// already touched costs no page faults), into a new buffer otherwise.
ScratchPicture read_scratch_picture(const std::string& path, forms::Integer file_number,
                                    std::vector<std::uint8_t> memory = {});

}  // namespace velmarin::viewer
