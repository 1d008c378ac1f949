#include "velmarin/platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace velmarin::platform {

namespace {

ErrorNumber number_for_errno(int errno_value, ErrorNumber when_missing) {
    switch (errno_value) {
        case ENOENT:
            return when_missing;
        case ENOTDIR:
            return ErrorNumber::path_not_found;
        case EACCES:
        case EPERM:
        case EROFS:
            return ErrorNumber::permission_denied;
        case ENOSPC:
        case EDQUOT:
            return ErrorNumber::disk_full;
        case EMFILE:
        case ENFILE:
            return ErrorNumber::too_many_files;
        case ENOMEM:
            return ErrorNumber::out_of_memory;
        case EIO:
            return ErrorNumber::device_io_error;
        default:
            return ErrorNumber::path_file_access_error;
    }
}

}  // namespace

void raise_for_errno(int errno_value, ErrorNumber when_missing, std::string_view what,
                     const std::filesystem::path& path) {
    std::string description(what);
    description += ": ";
    description += path.string();
    description += ": ";
    description += std::strerror(errno_value);
    throw RuntimeError(number_for_errno(errno_value, when_missing), description);
}

void create_private_directories(const std::filesystem::path& folder) {
    std::filesystem::path current;
    for (const auto& part : folder) {
        current /= part;
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) {
            raise_for_errno(errno, ErrorNumber::path_not_found, "cannot create the folder",
                            current);
        }
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        raise_for_errno(errno, ErrorNumber::path_not_found, "cannot reach the folder", folder);
    }
    if (!S_ISDIR(status.st_mode)) {
        throw RuntimeError(ErrorNumber::path_not_found, "not a folder: " + folder.string());
    }
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

int FileDescriptor::release() {
    return std::exchange(fd_, -1);
}

void write_all(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            raise_for_errno(errno, ErrorNumber::file_not_found, "cannot write", path);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

void replace_file(const std::filesystem::path& target, unsigned mode,
                  const std::function<void(int fd)>& write_content, RenameFunction rename_file) {
    if (rename_file == nullptr) rename_file = &::rename;
    const std::filesystem::path folder = target.parent_path();
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file) raise_for_errno(errno, ErrorNumber::path_not_found, "cannot create", temporary);

    // Removes the new file unless it has become the target.
    struct Cleanup {
        const std::string& path;
        bool armed = true;
        ~Cleanup() {
            if (armed) ::unlink(path.c_str());
        }
    } cleanup{temporary};

    if (::fchmod(file.get(), mode) != 0) {
        raise_for_errno(errno, ErrorNumber::path_not_found, "cannot set the mode of", temporary);
    }
    write_content(file.get());
    if (::fsync(file.get()) != 0)
        raise_for_errno(errno, ErrorNumber::path_not_found, "cannot flush", temporary);
    if (::close(file.release()) != 0) {
        raise_for_errno(errno, ErrorNumber::path_not_found, "cannot close", temporary);
    }
    if (rename_file(temporary.c_str(), target.c_str()) != 0) {
        raise_for_errno(errno, ErrorNumber::path_not_found, "cannot replace", target);
    }
    cleanup.armed = false;

    // The rename lasts only once the folder's entry is on the disk too.
    FileDescriptor directory(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory) ::fsync(directory.get());
}

}  // namespace velmarin::platform
