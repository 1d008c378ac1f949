#include "velmarin/platform/picture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "velmarin/platform/error.h"
#include "velmarin/platform/file_io.h"
#include "velmarin/platform/leftovers.h"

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

[[noreturn]] void fail(int error, const char* what, const std::string& target) {
    ErrorNumber number = ErrorNumber::path_file_access_error;
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            number = ErrorNumber::disk_full;
            break;
        case EACCES:
        case EPERM:
        case EROFS:
            number = ErrorNumber::permission_denied;
            break;
        case EIO:
            number = ErrorNumber::device_io_error;
            break;
        default:
            break;
    }
    throw RuntimeError(
        number, std::string(what) + " " + target + ": " + std::system_category().message(error));
}

// The temporary names of a file: "." name ".tmp" pid "." attempt.
std::string temporary_stem(const std::string& name) {
    return "." + name + ".tmp";
}

bool is_temporary_of(const std::string& entry, const std::string& stem) {
    if (!entry.starts_with(stem)) return false;
    const std::string_view rest = std::string_view(entry).substr(stem.size());
    const auto dot = rest.find('.');
    const auto digits = [](std::string_view text) {
        return !text.empty() &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dot != std::string_view::npos && digits(rest.substr(0, dot)) &&
           digits(rest.substr(dot + 1));
}

// Removes the temporary files of `name` in the folder whose writers are gone.
// A writer holds a lock on its temporary file from its creation until it has
// the final name, and a lock dies with its process; so a temporary file that
// can be locked is left from a run that was killed. Other files stay.
void remove_abandoned_temporaries(int folder, const std::string& name) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* directory = ::fdopendir(listing);
    if (directory == nullptr) {
        ::close(listing);
        return;
    }
    const std::string stem = temporary_stem(name);
    std::vector<std::string> abandoned;
    while (const dirent* entry = ::readdir(directory))
        if (is_temporary_of(entry->d_name, stem)) abandoned.emplace_back(entry->d_name);
    ::closedir(directory);
    for (const std::string& entry : abandoned) {
        const FileDescriptor file(
            ::openat(folder, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (!file || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
        // Still the file that was locked, not one created under the name since.
        struct stat named {};
        if (::fstatat(folder, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlinkat(folder, entry.c_str(), 0);
    }
}

// A file written under a temporary name in a folder and moved to its final
// name by commit(); until then the descriptor is closed and the temporary
// file removed when the object goes. Both names are noted for an abrupt end
// while they are the program's (leftovers.h).
class TemporaryFile {
  public:
    TemporaryFile(int folder, const std::string& name, const std::filesystem::path& shown)
        : folder_(folder), name_(name), shown_(shown.string()) {
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            throw RuntimeError(ErrorNumber::path_file_access_error, "not a file name: " + shown_);
        remove_abandoned_temporaries(folder, name);
        const std::string stem =
            temporary_stem(name) + std::to_string(static_cast<long>(::getpid())) + ".";
        for (int attempt = 0; !fd_; ++attempt) {
            temporary_ = stem + std::to_string(attempt);
            fd_ = FileDescriptor(::openat(folder, temporary_.c_str(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (!fd_) {
                if (errno != EEXIST || attempt == 99) fail(errno, "cannot create", shown_);
                continue;
            }
            // Locked before anything is written. Had another save removed the
            // file as abandoned before the lock was taken, it has no name any
            // more: take the next one.
            struct stat status {};
            if (::flock(fd_.get(), LOCK_EX) != 0 || ::fstat(fd_.get(), &status) != 0) {
                const int error = errno;
                ::unlinkat(folder, temporary_.c_str(), 0);
                fail(error, "cannot create", shown_);
            }
            if (status.st_nlink == 0) fd_ = FileDescriptor();
        }
        note_created(folder_, temporary_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (committed_) return;
        ::unlinkat(folder_, temporary_.c_str(), 0);
        note_deleted(folder_, temporary_.c_str());
    }

    void write(const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd_.get(), data, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                fail(errno, "cannot write", shown_);
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }

    void commit() {
        // Renamed while the lock is held, so no one takes the file for
        // abandoned before it has its name.
        if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0)
            fail(errno, "cannot create", shown_);
        committed_ = true;
        note_deleted(folder_, temporary_.c_str());
        note_created(folder_, name_.c_str());
        // A write that fails only at the close leaves no file under the name.
        if (::close(fd_.release()) != 0) {
            const int error = errno;
            ::unlinkat(folder_, name_.c_str(), 0);
            note_deleted(folder_, name_.c_str());
            fail(error, "cannot write", shown_);
        }
    }

  private:
    int folder_;
    std::string name_;
    std::string shown_;
    std::string temporary_;
    FileDescriptor fd_;
    bool committed_ = false;
};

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
    run_libjpeg(jpeg_, [&](jpeg_decompress_struct& cinfo) {
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        constexpr JDIMENSION batch = 16;
        std::array<JSAMPROW, batch> rows{};
        while (cinfo.output_scanline < cinfo.output_height) {
            const JDIMENSION first = cinfo.output_scanline;
            const JDIMENSION count = std::min(batch, cinfo.output_height - first);
            pixels.resize((first + count) * stride);
            for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels.data() + (first + i) * stride;
            jpeg_read_scanlines(&cinfo, rows.data(), count);
        }
        jpeg_finish_decompress(&cinfo);
    });
    if (pixels.size() != total)
        throw RuntimeError(ErrorNumber::invalid_picture, "invalid JPEG picture: size changed");
    rgb_ = std::move(pixels);
    decoded_ = true;
    return rgb_;
}

void Picture::save_bmp(const std::filesystem::path& path) const {
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    const FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened) fail(errno, "cannot create", path.string());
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
    bool whole = false;
    run_libjpeg(jpeg_, [&](jpeg_decompress_struct& cinfo) {
        cinfo.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&cinfo);
        if (cinfo.output_width != width || cinfo.output_height != height) return;
        constexpr JDIMENSION batch = 16;
        std::array<JSAMPROW, batch> rows{};
        while (cinfo.output_scanline < cinfo.output_height) {
            const JDIMENSION first = cinfo.output_scanline;
            const JDIMENSION count = std::min(batch, cinfo.output_height - first);
            if (!in_place) image.resize((first + count) * row_bytes);
            for (JDIMENSION i = 0; i < count; ++i) {
                const std::size_t row = in_place ? height - 1 - (first + i) : first + i;
                rows[i] = image.data() + row * row_bytes;
            }
            jpeg_read_scanlines(&cinfo, rows.data(), count);
        }
        jpeg_finish_decompress(&cinfo);
        whole = true;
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

    TemporaryFile file(folder, name, name);
    file.write(header.data(), header.size());
    file.write(image.data(), image.size());
    file.commit();
}

}  // namespace velmarin::platform
