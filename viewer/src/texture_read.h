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

// What the read-back found: the two headers as the file gives them, and the
// pixel rows as they lie in the file, bottom row first, three bytes a pixel.
struct ScratchPicture {
    BITMAPFILEHEADER file_header{};
    BITMAPINFOHEADER info_header{};
    forms::Integer bytes_per_pixel = 0;
    // Exactly biWidth x biHeight x 3 bytes, or empty: no picture.
    std::vector<std::uint8_t> pixels;
};

// Opens the file at a Windows path under the file number, reads the two
// headers and then the pixels from byte 54, and closes the file; a step that
// fails is skipped. Only a 24-bit picture of positive size whose pixels the
// file holds gets pixels, so the buffer never exceeds the file.
ScratchPicture read_scratch_picture(const std::string& path, forms::Integer file_number);

}  // namespace velmarin::viewer
