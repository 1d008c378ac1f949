// The registry file on the disk: found, checked and read without waiting on
// anything, and replaced in one step by one writer at a time.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "registry_file.h"
#include "velmarin/platform/error.h"
#include "velmarin/platform/file_io.h"
#include "velmarin/platform/paths.h"

namespace velmarin::platform::registry {

namespace {

// How long a writer waits for another one before it gives up: a change takes
// milliseconds, and a lock held longer is held by someone who should not.
constexpr auto kLockWait = std::chrono::seconds(2);
constexpr auto kLockPoll = std::chrono::milliseconds(10);

// A file or folder that only this user can change.
bool is_own(const struct stat& status) {
    return status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The registry file's folder, open and checked, and the file's name in it.
struct Place {
    FileDescriptor folder;
    std::string file_name;
    Problem problem = Problem::none;  // why it cannot be used, when it cannot
};

// Opens the folder that holds the registry file: false when it does not
// exist. The place's problem says why the folder cannot be used when it is
// not a folder of the user's own that group and others cannot write.
bool open_folder(const std::filesystem::path& path, Place& place) {
    place.file_name = path.filename().string();
    if (place.file_name.empty()) {
        place.problem = Problem::not_regular_file;
        return true;
    }
    place.folder = FileDescriptor(
        ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (!place.folder) {
        if (errno == ENOENT) return false;
        place.problem = Problem::cannot_read;
        return true;
    }
    struct stat status {};
    if (::fstat(place.folder.get(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        place.problem = Problem::cannot_read;
    } else if (!is_own(status)) {
        place.problem = Problem::folder_others_can_write;
    }
    return true;
}

// Holds the folder's lock, which writers take from their read to their
// replacement of the file.
class FolderLock {
  public:
    // Tries once when wait is false, else for at most kLockWait.
    FolderLock(int folder, bool wait) : folder_(folder) {
        const auto give_up = std::chrono::steady_clock::now() + kLockWait;
        for (;;) {
            if (::flock(folder_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            if (!wait || std::chrono::steady_clock::now() >= give_up) return;
            std::this_thread::sleep_for(kLockPoll);
        }
    }
    ~FolderLock() {
        if (held_) ::flock(folder_, LOCK_UN);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return held_; }

  private:
    int folder_;
    bool held_ = false;
};

// The text of the opened file, read to its end.
Document read_opened(int file, const struct stat& opened) {
    // The file may grow while it is read; the bound holds all the same.
    std::string text;
    text.reserve(static_cast<std::size_t>(opened.st_size) + 1);
    std::array<char, 65536> chunk{};
    for (;;) {
        const ssize_t count = ::read(file, chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return Document::unreadable(Problem::cannot_read);
        if (count == 0) break;
        text.append(chunk.data(), static_cast<std::size_t>(count));
        if (text.size() > kMaxFileSize) return Document::unreadable(Problem::too_large);
    }
    return Document::parse(std::move(text));
}

// What a file's status says against reading it, if anything.
Problem problem_of(const struct stat& status) {
    if (S_ISLNK(status.st_mode)) return Problem::link;
    if (!S_ISREG(status.st_mode)) return Problem::not_regular_file;
    if (!is_own(status)) return Problem::others_can_write;
    if (static_cast<std::uintmax_t>(status.st_size) > kMaxFileSize) return Problem::too_large;
    return Problem::none;
}

// Reads the file in the folder. The path is looked at before anything is
// opened, and the file is opened so that opening cannot wait and a link is
// never followed: a link's target may lie where others can change it; what
// was opened must be what was looked at. A writer may rename its new file
// into place between the look and the open: then the read looks once more.
Document read_file(const Place& place) {
    const int folder = place.folder.get();
    const char* name = place.file_name.c_str();
    for (int look = 0;; ++look) {
        struct stat seen {};
        if (::fstatat(folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0) {
            return errno == ENOENT ? Document::empty() : Document::unreadable(Problem::cannot_read);
        }
        if (const Problem problem = problem_of(seen); problem != Problem::none)
            return Document::unreadable(problem);
        FileDescriptor file(
            ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
        if (!file) {
            if (errno == ENOENT) return Document::empty();
            return Document::unreadable(errno == ELOOP ? Problem::link : Problem::cannot_read);
        }
        struct stat opened {};
        if (::fstat(file.get(), &opened) != 0) return Document::unreadable(Problem::cannot_read);
        if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
            if (look == 0) continue;
            return Document::unreadable(Problem::cannot_read);
        }
        if (const Problem problem = problem_of(opened); problem != Problem::none)
            return Document::unreadable(problem);
        return read_opened(file.get(), opened);
    }
}

// Writes the document as a new file beside the registry file (".name.new")
// and renames it over the old one; on any failure the new file goes and the
// old one stays. Only a writer that holds the folder's lock writes that new
// file, so one found there is a leftover and goes first.
void replace(const Place& place, const Document& document, const std::filesystem::path& path) {
    ReplacementFile file(place.folder.get(), place.file_name, path,
                         {.naming = ReplacementNaming::fixed, .mode = 0600});
    const std::string& text = document.text();
    file.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    file.commit();
}

}  // namespace

std::filesystem::path file_path() {
    if (const char* configured = std::getenv("VELMARIN_REGISTRY");
        configured != nullptr && configured[0] != '\0') {
        if (configured[0] != '/') {
            throw RuntimeError(ErrorNumber::path_not_found,
                               "VELMARIN_REGISTRY must be an absolute path");
        }
        return configured;
    }
    if (const char* config = std::getenv("XDG_CONFIG_HOME");
        config != nullptr && config[0] == '/') {
        return std::filesystem::path(config) / "velmarin" / "registry.reg";
    }
    return home_directory() / ".config" / "velmarin" / "registry.reg";
}

Document load() {
    Place place;
    try {
        if (!open_folder(file_path(), place)) return Document::empty();
        if (place.problem != Problem::none) return Document::unreadable(place.problem);
    } catch (const RuntimeError&) {
        return Document::unreadable(Problem::cannot_read);
    }
    // A writer at work holds the lock; then its new file is no leftover.
    if (const FolderLock lock(place.folder.get(), false); lock.held()) {
        remove_stale_replacement(place.folder.get(), place.file_name);
    }
    return read_file(place);
}

void update(const std::function<bool(Document&)>& change) {
    const std::filesystem::path path = file_path();
    create_private_directories(path.parent_path());
    Place place;
    if (!open_folder(path, place) || place.problem != Problem::none) {
        throw RuntimeError(ErrorNumber::permission_denied,
                           "the registry's folder " + path.parent_path().string() +
                               " must belong to this user, and group and others may not write it");
    }
    const FolderLock lock(place.folder.get(), true);
    if (!lock.held()) {
        throw RuntimeError(ErrorNumber::path_file_access_error,
                           "another program keeps the registry file " + path.string() + " locked");
    }
    Document document = read_file(place);
    if (!change(document)) return;
    if (!document.readable()) {
        throw RuntimeError(
            ErrorNumber::path_file_access_error,
            "the registry file cannot be read as REGEDIT4 text; it is left as it is");
    }
    replace(place, document, path);
}

}  // namespace velmarin::platform::registry
