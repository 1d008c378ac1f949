#include "velmarin/platform/picture.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <string>

#include "velmarin/platform/error.h"
#include "velmarin/platform/file_io.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

namespace velmarin::platform {

namespace {

// Memory libjpeg may take for its own work (a progressive picture keeps all its
// coefficients), over and above the decoded pixels.
constexpr long libjpeg_memory_limit = 1L << 30;

// Decoded pixels up to this size are allocated at once; beyond it the buffer
// grows with the rows actually decoded, so a short file that claims a huge
// picture fails before it has cost much memory.
constexpr std::size_t eager_pixel_bytes = std::size_t{64} << 20;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int code;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_libjpeg_error(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    err->code = err->pub.msg_code;
    err->pub.format_message(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// libjpeg reports damaged data (a file cut short, bytes where a marker should
// be) as a warning and goes on with made-up pixels; a damaged picture is an
// error here. Trace messages are dropped.
void on_libjpeg_message(j_common_ptr cinfo, int level) {
    if (level < 0) on_libjpeg_error(cinfo);
}

[[noreturn]] void raise_decode_error(const ErrorManager& err) {
    switch (err.code) {
        case JERR_OUT_OF_MEMORY:
        case JERR_NO_BACKING_STORE:
        case JERR_IMAGE_TOO_BIG:
        case JERR_WIDTH_OVERFLOW:
            throw RuntimeError(ErrorNumber::out_of_memory,
                               std::string("picture too large to decode: ") + err.message);
        default:
            throw RuntimeError(ErrorNumber::invalid_picture,
                               std::string("invalid JPEG picture: ") + err.message);
    }
}

struct Decompressor {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    volatile bool created = false;

    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    ~Decompressor() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

// Runs `steps` on a decompressor reading `data`. A libjpeg error jumps back
// here and leaves as a RuntimeError. `steps` must keep no object with a
// destructor of its own alive across a libjpeg call, since the jump skips
// destructors.
template <class Steps>
void run_libjpeg(std::span<const std::uint8_t> data, Steps&& steps) {
    Decompressor d;
    d.cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = on_libjpeg_error;
    d.err.pub.emit_message = on_libjpeg_message;
    if (setjmp(d.err.jump) != 0) raise_decode_error(d.err);
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.cinfo.mem->max_memory_to_use = libjpeg_memory_limit;
    jpeg_mem_src(&d.cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&d.cinfo, TRUE);
    steps(d.cinfo);
}

// Decodes the picture in the colour space given, a batch of rows at a time:
// row_at(row, rows_so_far) says where output row `row` goes, and may first
// grow the buffer to hold rows_so_far rows. False when the decoder gives
// another size than the header said.
template <class RowAt>
bool decode_rows(std::span<const std::uint8_t> jpeg, J_COLOR_SPACE colour_space, int width,
                 int height, RowAt&& row_at) {
    bool whole = false;
    run_libjpeg(jpeg, [&](jpeg_decompress_struct& cinfo) {
        cinfo.out_color_space = colour_space;
        jpeg_start_decompress(&cinfo);
        if (cinfo.output_width != static_cast<JDIMENSION>(width) ||
            cinfo.output_height != static_cast<JDIMENSION>(height))
            return;
        constexpr JDIMENSION batch = 16;
        std::array<JSAMPROW, batch> rows{};
        while (cinfo.output_scanline < cinfo.output_height) {
            const JDIMENSION first = cinfo.output_scanline;
            const JDIMENSION count = std::min(batch, cinfo.output_height - first);
            for (JDIMENSION i = 0; i < count; ++i) rows[i] = row_at(first + i, first + count);
            jpeg_read_scanlines(&cinfo, rows.data(), count);
        }
        jpeg_finish_decompress(&cinfo);
        whole = true;
    });
    return whole;
}

void put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
    put16(at, value);
    put16(at + 2, value >> 16);
}

}  // namespace

Picture Picture::from_jpeg(std::span<const std::uint8_t> jpeg) {
    Picture picture;
    picture.copy_ = std::make_shared<const std::vector<std::uint8_t>>(jpeg.begin(), jpeg.end());
    picture.jpeg_ = *picture.copy_;
    return read_header(std::move(picture));
}

Picture Picture::from_embedded_jpeg(std::span<const std::uint8_t> jpeg) {
    Picture picture;
    picture.jpeg_ = jpeg;
    return read_header(std::move(picture));
}

Picture Picture::read_header(Picture picture) {
    J_COLOR_SPACE colour_space = JCS_UNKNOWN;
    run_libjpeg(picture.jpeg_, [&](jpeg_decompress_struct& cinfo) {
        picture.width_ = static_cast<int>(cinfo.image_width);
        picture.height_ = static_cast<int>(cinfo.image_height);
        picture.progressive_ = cinfo.progressive_mode != 0;
        colour_space = cinfo.jpeg_color_space;
    });
    if (colour_space != JCS_GRAYSCALE && colour_space != JCS_YCbCr && colour_space != JCS_RGB)
        throw RuntimeError(ErrorNumber::invalid_picture,
                           "invalid JPEG picture: colours neither grey nor RGB");
    if (static_cast<std::uint64_t>(picture.width_) * static_cast<std::uint64_t>(picture.height_) >
        max_pixels)
        throw RuntimeError(ErrorNumber::out_of_memory,
                           "picture too large to decode: " + std::to_string(picture.width_) +
                               " x " + std::to_string(picture.height_) + " pixels");
    return picture;
}

const std::vector<std::uint8_t>& Picture::rgb() const {
    if (decoded_) return rgb_;
    const std::size_t stride = static_cast<std::size_t>(width_) * 3;
    const std::size_t total = stride * static_cast<std::size_t>(height_);
    std::vector<std::uint8_t> pixels;
    if (total <= eager_pixel_bytes) pixels.reserve(total);
    const bool whole =
        decode_rows(jpeg_, JCS_RGB, width_, height_, [&](std::size_t row, std::size_t rows_so_far) {
            pixels.resize(rows_so_far * stride);
            return pixels.data() + row * stride;
        });
    if (!whole)
        throw RuntimeError(ErrorNumber::invalid_picture, "invalid JPEG picture: size changed");
    rgb_ = std::move(pixels);
    decoded_ = true;
    return rgb_;
}

void Picture::save_bmp(const std::filesystem::path& path) const {
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    const FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened) raise_for_errno(errno, ErrorNumber::path_file_access_error, "cannot create", path);
    save_bmp(opened.get(), path.filename().string());
}

void Picture::save_bmp(int folder, const std::string& name) const {
    std::vector<std::uint8_t> image;
    save_bmp(folder, name, image);
}

void Picture::save_bmp(int folder, const std::string& name,
                       std::vector<std::uint8_t>& image) const {
    const std::size_t width = static_cast<std::size_t>(width_);
    const std::size_t height = static_cast<std::size_t>(height_);
    const std::size_t row_bytes = (width * 3 + 3) / 4 * 4;
    const std::size_t image_bytes = row_bytes * height;
    if (54 + image_bytes > 0xFFFFFFFFu)
        throw RuntimeError(ErrorNumber::out_of_memory, "picture too large for a BMP file");

    // Decoded straight into the file's order: blue, green, red, each row in
    // its place counted from the bottom, the padding zero. A picture too
    // large to hold at once is decoded top row first into a buffer that
    // grows with the rows, so that data cut short fails before it has cost
    // much, and its rows are turned over afterwards.
    const bool in_place = image_bytes <= eager_pixel_bytes;
    image.clear();
    if (in_place) image.resize(image_bytes);
    const bool whole = decode_rows(jpeg_, JCS_EXT_BGR, width_, height_,
                                   [&](std::size_t row, std::size_t rows_so_far) {
                                       if (!in_place) image.resize(rows_so_far * row_bytes);
                                       const std::size_t at = in_place ? height - 1 - row : row;
                                       return image.data() + at * row_bytes;
                                   });
    if (!whole) {
        image = {};
        throw RuntimeError(ErrorNumber::invalid_picture, "invalid JPEG picture: size changed");
    }
    if (!in_place) {
        for (std::size_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(image.begin() + static_cast<std::ptrdiff_t>(top * row_bytes),
                             image.begin() + static_cast<std::ptrdiff_t>((top + 1) * row_bytes),
                             image.begin() + static_cast<std::ptrdiff_t>(bottom * row_bytes));
    }

    std::array<std::uint8_t, 54> header{};
    header[0] = 'B';
    header[1] = 'M';
    put32(&header[2], static_cast<std::uint32_t>(54 + image_bytes));  // bfSize
    put32(&header[10], 54);                                           // bfOffBits
    put32(&header[14], 40);                                           // biSize
    put32(&header[18], static_cast<std::uint32_t>(width));            // biWidth
    put32(&header[22], static_cast<std::uint32_t>(height));           // biHeight: bottom row first
    put16(&header[26], 1);                                            // biPlanes
    put16(&header[28], 24);                                           // biBitCount
    put32(&header[34], static_cast<std::uint32_t>(image_bytes));      // biSizeImage

    // Written beside its name and renamed over it, so that a reader never
    // finds a part. Under a locked name, so that a later save can tell the
    // files of killed saves from those of saves at work; noted for an abrupt
    // end, as the file is passing work.
    ReplacementFile file(folder, name, name,
                         {.naming = ReplacementNaming::locked, .mode = 0666, .scratch = true});
    file.write(header);
    file.write(image);
    file.commit();
}

}  // namespace velmarin::platform
