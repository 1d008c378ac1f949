// The texture load's read-back over any file at the scratch path: it never
// throws, never allocates more than the file holds, and a buffer it fills
// holds every byte an upload of the picture reads (rows padded to GL's unpack
// alignment of 4).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "fuzz_support.h"
#include "texture_read.h"
#include "velmarin/forms/files.h"
#include "velmarin/platform/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmarin::viewer;
    const std::filesystem::path file = velmarin::fuzz::private_drive_c() / "scratch.bmp";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const ScratchPicture picture =
        read_scratch_picture("C:\\scratch.bmp", velmarin::forms::FreeFile());
    if (picture.pixels.empty()) return 0;

    const std::int64_t width = picture.info_header.biWidth;
    const std::int64_t height = picture.info_header.biHeight;
    if (width <= 0 || height <= 0) velmarin::fuzz::broken("pixels for a picture of no size");
    const std::int64_t upload_reads = padded_row_bytes(width) * (height - 1) + width * 3;
    if (std::int64_t(picture.pixels.size()) < upload_reads)
        velmarin::fuzz::broken("the buffer is shorter than what the upload reads");
    if (picture.pixels.size() + 54 > size)
        velmarin::fuzz::broken("the buffer is larger than the file could fill");
    if (!std::equal(picture.pixels.begin(), picture.pixels.end(), data + 54))
        velmarin::fuzz::broken("the buffer is not the file's bytes from byte 54");
    return 0;
}
