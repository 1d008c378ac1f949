#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "velmarin/forms/errors.h"
#include "velmarin/forms/files.h"
#include "velmarin/forms/forms.h"
#include "velmarin/forms/numbers.h"
#include "velmarin/viewer/form1.h"

namespace velmarin::viewer {

namespace {

constexpr const char* kScratchFolder = "C:\\Qelvard";
constexpr const char* kScratchFile = "C:\\Qelvard\\panorama.bmp";
constexpr std::int64_t kHeadersSize = 14 + 40;

// Whether the header describes a 24-bit picture whose pixels the file holds
// from byte 54 on. Anything else defines no picture: the upload would read
// past the buffer, or the buffer would be an allocation the file cannot fill.
bool describes_whole_picture(const BITMAPINFOHEADER& info, std::int64_t file_length) {
    if (info.biBitCount != 24) return false;
    if (info.biWidth <= 0 || info.biHeight <= 0) return false;
    const std::int64_t count = std::int64_t{info.biWidth} * info.biHeight * 3;
    if (count > std::numeric_limits<std::int32_t>::max()) return false;
    return count <= file_length - kHeadersSize;
}

}  // namespace

bool Form1::LoadGLTextures() {
    using forms::try_step;
    GLint max_texture_size = 0;
    forms::Integer file_number = 0;
    BITMAPFILEHEADER file_header{};
    BITMAPINFOHEADER info_header{};
    forms::Integer bytes_per_pixel = 0;
    std::int32_t pixel_bytes = 0;
    std::int64_t file_length = 0;
    std::vector<std::uint8_t> pixels;
    bool result = false;

    try_step([&] {
        if (max_texture_size_override) {
            max_texture_size = *max_texture_size_override;
        } else {
            glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size);
        }
    });
    try_step([&] { file_number = forms::FreeFile(); });
    try_step([&] { forms::Kill(kScratchFile); });
    try_step([&] { forms::RmDir(kScratchFolder); });
    try_step([&] { forms::MkDir(kScratchFolder); });
    if (max_texture_size == 1024) {
        try_step([&] { forms::SavePicture(*Foto_Kucuk.Picture(), kScratchFile); });
        try_step([&] { Foto_Dusuk_Mesaj.Visible(true); });
    } else {
        try_step([&] { forms::SavePicture(*Foto_Buyuk.Picture(), kScratchFile); });
        try_step([&] { Foto_Orta_Mesaj.Visible(true); });
    }
    try_step([&] { forms::OpenBinary(kScratchFile, file_number); });
    try_step([&] {
        forms::Get(file_number, file_header.bfType);
        forms::Get(file_number, file_header.bfSize);
        forms::Get(file_number, file_header.bfReserved1);
        forms::Get(file_number, file_header.bfReserved2);
        forms::Get(file_number, file_header.bfOffBits);
    });
    try_step([&] { forms::Get(file_number, info_header); });
    try_step([&] { bytes_per_pixel = forms::CInt(static_cast<double>(info_header.biBitCount) / 8); });
    try_step([&] { file_length = forms::LOF(file_number); });
    try_step([&] {
        if (!describes_whole_picture(info_header, file_length)) return;
        pixel_bytes = info_header.biWidth * info_header.biHeight * bytes_per_pixel;
    });
    try_step([&] { pixels.assign(static_cast<std::size_t>(pixel_bytes), 0); });
    // Read from the current position, byte 54: the file header's offset to
    // the pixels is not consulted.
    try_step([&] { forms::Get(file_number, pixels); });
    try_step([&] { forms::Close(file_number); });
    try_step([&] {
        Textures.assign(1, 0);
        glGenTextures(1, Textures.data());
    });
    try_step([&] { glBindTexture(GL_TEXTURE_2D, Textures[0]); });
    try_step([] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR); });
    try_step([] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); });
    try_step([&] {
        // An empty buffer defines no picture: the sphere is drawn without it.
        if (pixels.empty()) return;
        glTexImage2D(GL_TEXTURE_2D, 0, 3, info_header.biWidth, info_header.biHeight, 0, GL_BGR_EXT,
                     GL_UNSIGNED_BYTE, pixels.data());
    });
    result = true;
    try_step([&] { forms::Kill(kScratchFile); });
    try_step([&] { forms::RmDir(kScratchFolder); });
    pixels = {};
    return result;
}

}  // namespace velmarin::viewer
