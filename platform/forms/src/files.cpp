/*
 * Keeps a process-wide table from file numbers to open descriptors, each with its own byte
 * position, and offers binary file I/O plus file and folder operations around it. OpenBinary adds
 * an entry and Close removes it. GetBytes, PutBytes and LOF find their entry through open_file,
 * which throws for a number out of range or not open. Every path goes through open_folder_of into
 * a folder descriptor and a name, and the *at calls act on that name inside that folder. Kill
 * refuses a file that any entry holds open, whatever path opened it.
 */
#include "velmarin/forms/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#include "velmarin/forms/errors.h"
#include "velmarin/platform/file_io.h"
#include "velmarin/platform/leftovers.h"
#include "velmarin/platform/paths.h"

namespace velmarin::forms {

namespace {

using platform::FileDescriptor;
using platform::raise_for_errno;

constexpr Integer kLastFileNumber = 511;
// check_file_number accepts 1 to 511, but FreeFile only hands out 1 to 255, so 256 to 511 are used
// only when the program names them itself.
constexpr Integer kLastFreeFileNumber = 255;

struct OpenFile {
    FileDescriptor descriptor;
    // The offset where the next GetBytes or PutBytes starts; pread and pwrite take it explicitly,
    // so the descriptor's own offset plays no part.
    std::int64_t position = 0;
    std::filesystem::path path;
};

// The files open under a file number: the run time's table.
std::map<Integer, OpenFile>& open_files() {
    // Built on first use.
    static std::map<Integer, OpenFile> files;
    return files;
}

void check_file_number(Integer file_number) {
    // For example, 0 and 512 throw bad_file_number, while 1 and 511 pass.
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

// Matches by device and inode, so a file open under another path or through a link still counts as
// open; a descriptor whose fstat fails is skipped.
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
        // done is unchanged, so the interrupted call is retried at the same offset.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) raise_for_errno(errno, ErrorNumber::device_io_error, what, file.path);
        // A pread returning 0 has met the end of the file; the loop stops and the short count is
        // returned.
        if (count == 0) break;
        done += static_cast<std::size_t>(count);
    }
    return done;
}

}  // namespace

Integer FreeFile() {
    // The lowest free number is returned, e.g. 2 when 1 and 3 are open.
    for (Integer number = 1; number <= kLastFreeFileNumber; ++number) {
        if (!open_files().contains(number)) return number;
    }
    throw RuntimeError(ErrorNumber::too_many_files, "every file number is in use");
}

void Kill(const std::string& path) {
    // Any * or ? rejects the path before anything is looked up.
    if (path.find_first_of("*?") != std::string::npos) {
        throw RuntimeError(ErrorNumber::bad_file_number, "wildcards are not supported: " + path);
    }
    const platform::FolderEntry file = platform::open_folder_of(path);
    struct stat status {};
    // AT_SYMLINK_NOFOLLOW stats a link itself, so a link fails the S_ISREG test below.
    if (::fstatat(file.folder.get(), file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        raise_for_errno(errno, ErrorNumber::file_not_found, "cannot delete", file.path);
    }
    // Only a file is deleted: not a folder, and not a link planted in a
    // file's place.
    if (!S_ISREG(status.st_mode)) {
        throw RuntimeError(ErrorNumber::file_not_found, "not a file: " + file.path.string());
    }
    // Checked before unlinkat, so an open file is left in place.
    if (is_open(status)) {
        throw RuntimeError(ErrorNumber::file_already_open,
                           "the file is open: " + file.path.string());
    }
    if (::unlinkat(file.folder.get(), file.name.c_str(), 0) != 0) {
        raise_for_errno(errno, ErrorNumber::file_not_found, "cannot delete", file.path);
    }
    platform::note_deleted(file.folder.get(), file.name.c_str());
}

void RmDir(const std::string& path) {
    const platform::FolderEntry folder = platform::open_folder_of(path);
    // AT_REMOVEDIR removes only a folder, and the system refuses one that is not empty.
    if (::unlinkat(folder.folder.get(), folder.name.c_str(), AT_REMOVEDIR) != 0) {
        raise_for_errno(errno, ErrorNumber::path_not_found, "cannot remove the folder",
                        folder.path);
    }
    platform::note_deleted(folder.folder.get(), folder.name.c_str());
}

void MkDir(const std::string& path) {
    const platform::FolderEntry folder = platform::open_folder_of(path);
    // Owner-only access, further narrowed by the umask.
    if (::mkdirat(folder.folder.get(), folder.name.c_str(), 0700) != 0) {
        raise_for_errno(errno, ErrorNumber::path_not_found, "cannot create the folder",
                        folder.path);
    }
    // A folder made for passing work: an abrupt end removes it when empty.
    platform::note_created(folder.folder.get(), folder.name.c_str());
}

void FileCopy(const std::string& source, const std::string& destination) {
    const platform::FolderEntry from = platform::open_folder_of(source);
    const platform::FolderEntry to = platform::open_folder_of(destination);
    FileDescriptor input(::openat(from.folder.get(), from.name.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!input) raise_for_errno(errno, ErrorNumber::file_not_found, "cannot copy", from.path);
    struct stat status {};
    if (::fstat(input.get(), &status) != 0) {
        raise_for_errno(errno, ErrorNumber::file_not_found, "cannot copy", from.path);
    }
    if (!S_ISREG(status.st_mode)) {
        throw RuntimeError(ErrorNumber::path_file_access_error,
                           "not a file: " + from.path.string());
    }
    // Owner read and write, plus owner execute only if the source had it: a 0755 source gives
    // 0700, and a 0644 source gives 0600.
    const unsigned mode = 0600 | (status.st_mode & S_IXUSR);
    // Replaced in the destination's folder as just opened, so the copy lands
    // in that folder whatever its path now leads to.
    platform::ReplacementFile output(to.folder.get(), to.name, to.path, {.mode = mode});
    std::array<std::uint8_t, 65536> buffer{};
    for (;;) {
        // A non-regular source was refused above, so O_NONBLOCK has no effect on these reads.
        const ssize_t count = ::read(input.get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0)
            raise_for_errno(errno, ErrorNumber::file_not_found, "cannot read", from.path);
        if (count == 0) break;
        output.write(std::span(buffer.data(), static_cast<std::size_t>(count)));
    }
    // A read failure throws before this line, so commit is never reached for a partial copy.
    output.commit();
}

void OpenBinary(const std::string& path, Integer file_number) {
    check_file_number(file_number);
    // Checked before the file is touched, so a refused number creates no file.
    if (open_files().contains(file_number)) {
        throw RuntimeError(ErrorNumber::file_already_open,
                           "a file is already open as #" + std::to_string(file_number));
    }
    const platform::FolderEntry file = platform::open_folder_of(path);
    // O_NOFOLLOW: a link planted where the file should be is refused rather
    // than followed to a file of someone else's choosing. O_NONBLOCK: a pipe
    // or device planted there cannot hold the open up; it is refused below.
    FileDescriptor descriptor(::openat(file.folder.get(), file.name.c_str(),
                                       O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                       0600));
    // O_CREAT makes a missing file empty, with mode 0600 narrowed by the umask.
    if (!descriptor) raise_for_errno(errno, ErrorNumber::path_not_found, "cannot open", file.path);
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) {
        raise_for_errno(errno, ErrorNumber::path_not_found, "cannot open", file.path);
    }
    if (!S_ISREG(status.st_mode)) {
        throw RuntimeError(ErrorNumber::path_file_access_error,
                           "not a file: " + file.path.string());
    }
    // Every file starts at position 0, whatever its length.
    open_files().emplace(file_number, OpenFile{std::move(descriptor), 0, file.path});
}

void Close(Integer file_number) {
    // Called only for its check: it throws if the number is not open.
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
    // The length comes from the file itself, not from the position; writing past the end grows it.
    return status.st_size;
}

void GetBytes(Integer file_number, std::span<std::uint8_t> block) {
    OpenFile& file = open_file(file_number);
    const std::size_t done = transfer(file, block, "cannot read",
                                      [](int fd, std::uint8_t* bytes, std::size_t count, off_t at) {
                                          return ::pread(fd, bytes, count, at);
                                      });
    // Bytes past the end of the file read as zeros. For example, with a 10-byte file at position 8
    // and a 4-byte block, 2 bytes are read and the last 2 are zeroed.
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(done), block.end(), std::uint8_t{0});
    // The position advances by the whole block even after a short read, so the example above
    // leaves it at 12.
    file.position += static_cast<std::int64_t>(block.size());
}

void PutBytes(Integer file_number, std::span<const std::uint8_t> block) {
    OpenFile& file = open_file(file_number);
    transfer(file, block, "cannot write",
             [](int fd, const std::uint8_t* bytes, std::size_t count, off_t at) {
                 return ::pwrite(fd, bytes, count, at);
             });
    // A position past the end makes pwrite extend the file, and any gap between the old end and
    // the position reads back as zeros.
    file.position += static_cast<std::int64_t>(block.size());
}

}  // namespace velmarin::forms
