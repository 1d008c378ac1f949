#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "texture_read.h"
#include "velmarin/forms/errors.h"
#include "velmarin/forms/files.h"
#include "velmarin/forms/forms.h"
#include "velmarin/forms/numbers.h"
#include "velmarin/viewer/form1.h"

namespace velmarin::viewer {

namespace {

constexpr std::int64_t kHeadersSize = 14 + 40;

// The bytes of the padded rows of a 24-bit picture of positive size whose
// rows the file holds from byte 54 on; 0 for any other header, which defines
// no picture: its upload would read past the buffer, or its buffer would be an
// allocation the file cannot fill. Each product is bounded before it is
// formed, and the count stays within the 32 bits GL's sizes take.
std::int32_t whole_picture_bytes(const BITMAPINFOHEADER& info, std::int64_t file_length) {
    if (info.biBitCount != 24) return 0;
    if (info.biWidth <= 0 || info.biHeight <= 0) return 0;
    const std::int64_t pixel_data = std::min<std::int64_t>(
        file_length - kHeadersSize, std::numeric_limits<std::int32_t>::max());
    // biWidth is below 2^31, so the row's bytes stay below 2^34.
    const std::int64_t row = padded_row_bytes(info.biWidth);
    if (pixel_data < row || info.biHeight > pixel_data / row) return 0;
    return static_cast<std::int32_t>(row * info.biHeight);
}

// One field of the file header. The header is packed, so its 32-bit fields
// lie off their alignment and are read through an aligned value.
template <class T>
T get_field(forms::Integer file_number) {
    T value{};
    forms::Get(file_number, value);
    return value;
}

}  // namespace

ScratchPicture read_scratch_picture(const std::string& path, forms::Integer file_number,
                                    std::vector<std::uint8_t> memory) {
    using forms::try_step;
    ScratchPicture picture;
    BITMAPFILEHEADER& file_header = picture.file_header;
    BITMAPINFOHEADER& info_header = picture.info_header;
    std::int32_t pixel_bytes = 0;
    std::int64_t file_length = 0;

    try_step([&] { forms::OpenBinary(path, file_number); });
    try_step([&] {
        file_header.bfType = get_field<WORD>(file_number);
        file_header.bfSize = get_field<DWORD>(file_number);
        file_header.bfReserved1 = get_field<WORD>(file_number);
        file_header.bfReserved2 = get_field<WORD>(file_number);
        file_header.bfOffBits = get_field<DWORD>(file_number);
    });
    try_step([&] { forms::Get(file_number, info_header); });
    try_step([&] {
        picture.bytes_per_pixel = forms::CInt(static_cast<double>(info_header.biBitCount) / 8);
    });
    try_step([&] { file_length = forms::LOF(file_number); });
    try_step([&] { pixel_bytes = whole_picture_bytes(info_header, file_length); });
    try_step([&] {
        // The read below fills every byte: the memory needs no clearing.
        picture.pixels = std::move(memory);
        picture.pixels.resize(static_cast<std::size_t>(pixel_bytes));
    });
    // Read from the current position, byte 54: the file header's offset to
    // the pixels is not consulted.
    try_step([&] { forms::Get(file_number, picture.pixels); });
    try_step([&] { forms::Close(file_number); });
    return picture;
}

bool Form1::LoadGLTextures() {
    using forms::try_step;
    GLint max_texture_size = 0;
    forms::Integer file_number = 0;
    // The pixels as the picture facility wrote them, whose memory the
    // read-back then reuses: one buffer for the whole load.
    std::vector<std::uint8_t> written;
    ScratchPicture picture;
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
        try_step([&] { forms::SavePicture(*Foto_Kucuk.Picture(), kScratchFile, written); });
        try_step([&] { Foto_Dusuk_Mesaj.Visible(true); });
    } else {
        try_step([&] { forms::SavePicture(*Foto_Buyuk.Picture(), kScratchFile, written); });
        try_step([&] { Foto_Orta_Mesaj.Visible(true); });
    }
    picture = read_scratch_picture(kScratchFile, file_number, std::move(written));
    try_step([&] {
        Textures.assign(1, 0);
        glGenTextures(1, Textures.data());
    });
    try_step([&] { glBindTexture(GL_TEXTURE_2D, Textures[0]); });
    try_step([] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR); });
    try_step([] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); });
    try_step([&] {
        // An empty buffer defines no picture: the sphere is drawn without it.
        if (picture.pixels.empty()) return;
        glTexImage2D(GL_TEXTURE_2D, 0, 3, picture.info_header.biWidth, picture.info_header.biHeight,
                     0, GL_BGR_EXT, GL_UNSIGNED_BYTE, picture.pixels.data());
    });
    result = true;
    try_step([&] { forms::Kill(kScratchFile); });
    try_step([&] { forms::RmDir(kScratchFolder); });
    picture.pixels = {};
    return result;
}

}  // namespace velmarin::viewer
