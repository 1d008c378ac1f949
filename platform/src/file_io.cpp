#include "velmarin/platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "velmarin/platform/leftovers.h"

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
        case EFBIG:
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

namespace {

// How often a new file is tried under another name when the one tried is
// taken.
constexpr unsigned kCreateAttempts = 100;

std::string fixed_name(std::string_view name) {
    return "." + std::string(name) + ".new";
}

// The locked names of a file: this stem, then the writer's pid "." attempt.
std::string locked_stem(std::string_view name) {
    return "." + std::string(name) + ".tmp";
}

bool is_locked_name_of(std::string_view entry, std::string_view stem) {
    if (!entry.starts_with(stem)) return false;
    const std::string_view rest = entry.substr(stem.size());
    const auto dot = rest.find('.');
    const auto digits = [](std::string_view text) {
        return !text.empty() &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dot != std::string_view::npos && digits(rest.substr(0, dot)) &&
           digits(rest.substr(dot + 1));
}

// Removes the locked new files of `name` in the folder whose writers are
// gone: a file that can be locked was left by a run that was killed. Other
// files stay.
void remove_abandoned_replacements(int folder, std::string_view name) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* directory = ::fdopendir(listing);
    if (directory == nullptr) {
        ::close(listing);
        return;
    }
    const std::string stem = locked_stem(name);
    std::vector<std::string> abandoned;
    while (const dirent* entry = ::readdir(directory))
        if (is_locked_name_of(entry->d_name, stem)) abandoned.emplace_back(entry->d_name);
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

// Six letters or digits for the unique naming. They need not be secret: the
// new file is only ever created where no entry stands, and a name that is
// taken leads to the next try.
std::string random_letters() {
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, 6> bytes{};
    if (::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) !=
        static_cast<ssize_t>(bytes.size())) {
        // No randomness to be had yet, early in a boot: the clock will do.
        auto seed =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (unsigned char& byte : bytes) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            byte = static_cast<unsigned char>(seed >> 56);
        }
    }
    std::string letters;
    for (const unsigned char byte : bytes) letters += alphabet[byte % alphabet.size()];
    return letters;
}

}  // namespace

void remove_stale_replacement(int folder, std::string_view name) {
    ::unlinkat(folder, fixed_name(name).c_str(), 0);
}

ReplacementFile::ReplacementFile(int folder, std::string name, std::filesystem::path shown,
                                 ReplacementOptions options)
    : folder_(folder),
      name_(std::move(name)),
      shown_(std::move(shown)),
      options_(std::move(options)) {
    if (name_.empty() || name_ == "." || name_ == ".." || name_.find('/') != std::string::npos)
        throw RuntimeError(ErrorNumber::path_file_access_error,
                           "not a file name: " + shown_.string());
    if (options_.naming == ReplacementNaming::fixed) remove_stale_replacement(folder_, name_);
    if (options_.naming == ReplacementNaming::locked) remove_abandoned_replacements(folder_, name_);
    try {
        for (unsigned attempt = 0; !try_create(attempt); ++attempt) {
        }
        if (!options_.scratch && ::fchmod(file_.get(), options_.mode) != 0)
            fail(errno, "cannot set the mode of", shown_new_file());
    } catch (...) {
        discard();
        throw;
    }
    if (options_.scratch) note_created(folder_, temporary_.c_str());
}

ReplacementFile::~ReplacementFile() {
    if (!committed_) discard();
}

// Creates the new file under the attempt's name: true when it stands,
// false when the next name is to be tried.
bool ReplacementFile::try_create(unsigned attempt) {
    std::string candidate;
    switch (options_.naming) {
        case ReplacementNaming::unique:
            candidate = "." + name_ + "." + random_letters();
            break;
        case ReplacementNaming::fixed:
            candidate = fixed_name(name_);
            break;
        case ReplacementNaming::locked:
            candidate = locked_stem(name_) + std::to_string(static_cast<long>(::getpid())) + "." +
                        std::to_string(attempt);
            break;
    }
    // Never wider than the owner's until the mode is set exactly.
    const unsigned create_mode = options_.scratch ? options_.mode : 0600;
    file_ =
        FileDescriptor(::openat(folder_, candidate.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, create_mode));
    if (!file_) {
        const bool taken = errno == EEXIST && options_.naming != ReplacementNaming::fixed;
        if (!taken || attempt + 1 >= kCreateAttempts)
            fail(errno, "cannot create", shown_.parent_path() / candidate);
        return false;
    }
    temporary_ = std::move(candidate);
    if (options_.naming != ReplacementNaming::locked) return true;
    // Locked before anything is written. Had another writer removed the file
    // as abandoned before the lock was taken, it has no name any more: take
    // the next one.
    struct stat status {};
    if (::flock(file_.get(), LOCK_EX) != 0 || ::fstat(file_.get(), &status) != 0)
        fail(errno, "cannot create", shown_new_file());
    if (status.st_nlink > 0) return true;
    file_ = FileDescriptor();
    temporary_.clear();
    return false;
}

void ReplacementFile::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(file_.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(errno, "cannot write", shown_);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

void ReplacementFile::commit() {
    if (!options_.scratch && ::fsync(file_.get()) != 0)
        fail(errno, "cannot flush", shown_new_file());
    // A locked file keeps its lock until it has the final name, so that no
    // one takes it for abandoned before; it is closed after the rename.
    const bool locked = options_.naming == ReplacementNaming::locked;
    if (!locked && ::close(file_.release()) != 0) fail(errno, "cannot close", shown_new_file());
    const int renamed = options_.rename
                            ? options_.rename(folder_, temporary_.c_str(), name_.c_str())
                            : ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str());
    if (renamed != 0) fail(errno, "cannot replace", shown_);
    committed_ = true;
    if (options_.scratch) {
        note_deleted(folder_, temporary_.c_str());
        note_created(folder_, name_.c_str());
    }
    // A write that fails only at the close leaves no file under the name.
    if (locked && ::close(file_.release()) != 0) {
        const int error = errno;
        ::unlinkat(folder_, name_.c_str(), 0);
        if (options_.scratch) note_deleted(folder_, name_.c_str());
        fail(error, "cannot write", shown_);
    }
    // The rename lasts only once the folder's entry is on the disk too.
    if (!options_.scratch) ::fsync(folder_);
}

void ReplacementFile::fail(int errno_value, std::string_view what,
                           const std::filesystem::path& path) const {
    raise_for_errno(
        errno_value,
        options_.scratch ? ErrorNumber::path_file_access_error : ErrorNumber::path_not_found, what,
        path);
}

// Removes the new file, if one stands, while it is still open: a locked one
// keeps its lock to the end.
void ReplacementFile::discard() noexcept {
    if (temporary_.empty()) return;
    ::unlinkat(folder_, temporary_.c_str(), 0);
    if (options_.scratch) note_deleted(folder_, temporary_.c_str());
    temporary_.clear();
}

std::filesystem::path ReplacementFile::shown_new_file() const {
    return shown_.parent_path() / temporary_;
}

}  // namespace velmarin::platform
