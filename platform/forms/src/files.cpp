#include "velmarin/forms/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <map>

#include "velmarin/forms/errors.h"
#include "velmarin/platform/file_io.h"
#include "velmarin/platform/paths.h"

namespace velmarin::forms {

namespace {

using platform::FileDescriptor;
using platform::raise_for_errno;

constexpr Integer kLastFileNumber = 511;
constexpr Integer kLastFreeFileNumber = 255;

struct OpenFile {
    FileDescriptor descriptor;
    std::int64_t position = 0;
    std::filesystem::path path;
};

// The files open under a file number: the run time's table.
std::map<Integer, OpenFile>& open_files() {
    static std::map<Integer, OpenFile> files;
    return files;
}

void check_file_number(Integer file_number) {
    if (file_number < 1 || file_number > kLastFileNumber) {
        throw RuntimeError(ErrorNumber::bad_file_number,
                           "bad file number " + std::to_string(file_number));
    }
}

OpenFile& open_file(Integer file_number) {
    check_file_number(file_number);
    const auto found = open_files().find(file_number);
    if (found == open_files().end()) {
        throw RuntimeError(ErrorNumber::bad_file_number,
                           "no file is open as #" + std::to_string(file_number));
    }
    return found->second;
}

bool is_open(const struct stat& file) {
    for (const auto& [number, open] : open_files()) {
        struct stat status {};
        if (::fstat(open.descriptor.get(), &status) == 0 && status.st_dev == file.st_dev &&
            status.st_ino == file.st_ino) {
            return true;
        }
    }
    return false;
}

// Moves the block from or to the current position with pread or pwrite, going
// on after interrupted and partial transfers. Returns how many bytes moved,
// fewer than asked only when a read meets the end of the file.
template <class Byte, class Call>
std::size_t transfer(const OpenFile& file, std::span<Byte> block, const char* what, Call call) {
    std::size_t done = 0;
    while (done < block.size()) {
        const ssize_t count = call(file.descriptor.get(), block.data() + done, block.size() - done,
                                   file.position + static_cast<std::int64_t>(done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) raise_for_errno(errno, ErrorNumber::device_io_error, what, file.path);
        if (count == 0) break;
        done += static_cast<std::size_t>(count);
    }
    return done;
}

}  // namespace

Integer FreeFile() {
    for (Integer number = 1; number <= kLastFreeFileNumber; ++number) {
        if (!open_files().contains(number)) return number;
    }
    throw RuntimeError(ErrorNumber::too_many_files, "every file number is in use");
}

void Kill(const std::string& path) {
    if (path.find_first_of("*?") != std::string::npos) {
        throw RuntimeError(ErrorNumber::bad_file_number, "wildcards are not supported: " + path);
    }
    const std::filesystem::path file = platform::map_windows_path(path);
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) {
        raise_for_errno(errno, ErrorNumber::file_not_found, "cannot delete", file);
    }
    if (S_ISDIR(status.st_mode)) {
        throw RuntimeError(ErrorNumber::file_not_found, "not a file: " + file.string());
    }
    if (is_open(status)) {
        throw RuntimeError(ErrorNumber::file_already_open, "the file is open: " + file.string());
    }
    if (::unlink(file.c_str()) != 0) {
        raise_for_errno(errno, ErrorNumber::file_not_found, "cannot delete", file);
    }
}

void RmDir(const std::string& path) {
    const std::filesystem::path folder = platform::map_windows_path(path);
    if (::rmdir(folder.c_str()) != 0) {
        raise_for_errno(errno, ErrorNumber::path_not_found, "cannot remove the folder", folder);
    }
}

void MkDir(const std::string& path) {
    const std::filesystem::path folder = platform::map_windows_path(path);
    if (::mkdir(folder.c_str(), 0700) != 0) {
        raise_for_errno(errno, ErrorNumber::path_not_found, "cannot create the folder", folder);
    }
}

void FileCopy(const std::string& source, const std::string& destination) {
    const std::filesystem::path from = platform::map_windows_path(source);
    const std::filesystem::path to = platform::map_windows_path(destination);
    FileDescriptor input(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input) raise_for_errno(errno, ErrorNumber::file_not_found, "cannot copy", from);
    struct stat status {};
    if (::fstat(input.get(), &status) != 0) {
        raise_for_errno(errno, ErrorNumber::file_not_found, "cannot copy", from);
    }
    if (!S_ISREG(status.st_mode)) {
        throw RuntimeError(ErrorNumber::path_file_access_error, "not a file: " + from.string());
    }
    const unsigned mode = 0600 | (status.st_mode & S_IXUSR);
    platform::replace_file(to, mode, [&](int output) {
        std::array<std::uint8_t, 65536> buffer{};
        for (;;) {
            const ssize_t count = ::read(input.get(), buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) raise_for_errno(errno, ErrorNumber::file_not_found, "cannot read", from);
            if (count == 0) break;
            platform::write_all(output, std::span(buffer.data(), static_cast<std::size_t>(count)),
                                to);
        }
    });
}

void OpenBinary(const std::string& path, Integer file_number) {
    check_file_number(file_number);
    if (open_files().contains(file_number)) {
        throw RuntimeError(ErrorNumber::file_already_open,
                           "a file is already open as #" + std::to_string(file_number));
    }
    const std::filesystem::path file = platform::map_windows_path(path);
    // O_NOFOLLOW: a link planted where the file should be is refused rather
    // than followed to a file of someone else's choosing.
    FileDescriptor descriptor(
        ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!descriptor) raise_for_errno(errno, ErrorNumber::path_not_found, "cannot open", file);
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) {
        raise_for_errno(errno, ErrorNumber::path_not_found, "cannot open", file);
    }
    if (!S_ISREG(status.st_mode)) {
        throw RuntimeError(ErrorNumber::path_file_access_error, "not a file: " + file.string());
    }
    open_files().emplace(file_number, OpenFile{std::move(descriptor), 0, file});
}

void Close(Integer file_number) {
    open_file(file_number);
    open_files().erase(file_number);
}

std::int64_t LOF(Integer file_number) {
    const OpenFile& file = open_file(file_number);
    struct stat status {};
    if (::fstat(file.descriptor.get(), &status) != 0) {
        raise_for_errno(errno, ErrorNumber::device_io_error, "cannot read the length of",
                        file.path);
    }
    return status.st_size;
}

void GetBytes(Integer file_number, std::span<std::uint8_t> block) {
    OpenFile& file = open_file(file_number);
    const std::size_t done = transfer(file, block, "cannot read",
                                      [](int fd, std::uint8_t* bytes, std::size_t count, off_t at) {
                                          return ::pread(fd, bytes, count, at);
                                      });
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(done), block.end(), std::uint8_t{0});
    file.position += static_cast<std::int64_t>(block.size());
}

void PutBytes(Integer file_number, std::span<const std::uint8_t> block) {
    OpenFile& file = open_file(file_number);
    transfer(file, block, "cannot write",
             [](int fd, const std::uint8_t* bytes, std::size_t count, off_t at) {
                 return ::pwrite(fd, bytes, count, at);
             });
    file.position += static_cast<std::int64_t>(block.size());
}

}  // namespace velmarin::forms
