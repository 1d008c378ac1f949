#include "velmarin/platform/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "velmarin/platform/error.h"
#include "velmarin/platform/file_io.h"

namespace velmarin::platform {

namespace {

// Longer texts are no path the system writes; refusing them keeps every
// later step bounded.
constexpr std::size_t kMaxPathLength = 4096;

// A path that cannot be mapped fails as the file statements fail: the run
// time's error goes to the caller, with the reason as its text.
[[noreturn]] void raise_path_not_found(const std::string& why) {
    throw RuntimeError(ErrorNumber::path_not_found, why);
}

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// A directory only this user may enter.
bool is_private_directory(const struct stat& status) {
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

std::filesystem::path default_drive_c() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] == '/') {
        struct stat status {};
        if (::stat(runtime, &status) == 0 && is_private_directory(status)) {
            return std::filesystem::path(runtime) / "velmarin" / "C";
        }
    }
    return home_directory() / ".local" / "share" / "velmarin" / "C";
}

// The folder drive C maps to, as configured, with no closing separator: a
// path that ends in one would have its last link followed by every open.
std::filesystem::path drive_c_path() {
    std::filesystem::path root;
    if (const char* configured = std::getenv("VELMARIN_DRIVE_C");
        configured != nullptr && configured[0] != '\0') {
        if (configured[0] != '/') raise_path_not_found("VELMARIN_DRIVE_C must be an absolute path");
        root = std::filesystem::path(configured).lexically_normal();
    } else {
        root = default_drive_c();
    }
    if (!root.has_filename()) root = root.parent_path();
    return root;
}

// Opens drive C's folder, making it first (mode 0700) when it is missing.
// The folder is opened once and never through a link in its place, and its
// owner and mode are checked on what was opened: a link swapped in after a
// check by path cannot aim the statements, which all go on from this
// descriptor, at another folder. mkdir does not follow a link in its place
// either, so one planted before the folder is made is refused by the open.
FileDescriptor open_drive_c(const std::filesystem::path& root) {
    create_private_directories(root.parent_path());
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
        raise_for_errno(errno, ErrorNumber::path_not_found, "cannot create drive C", root);
    }
    FileDescriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        if (errno == ELOOP)
            raise_path_not_found("a link stands where drive C belongs: " + root.string());
        raise_for_errno(errno, ErrorNumber::path_not_found, "cannot reach drive C", root);
    }
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0) {
        raise_for_errno(errno, ErrorNumber::path_not_found, "cannot reach drive C", root);
    }
    if (!is_private_directory(status)) {
        throw RuntimeError(
            ErrorNumber::permission_denied,
            "drive C: " + root.string() + " must belong to this user with mode 0700");
    }
    return folder;
}

}  // namespace

std::filesystem::path home_directory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    raise_path_not_found("this user has no home directory");
}

std::filesystem::path drive_c_root() {
    const std::filesystem::path root = drive_c_path();
    open_drive_c(root);
    return root;
}

namespace {

// A Windows path taken apart: a path of this machine as it stands, or the
// names of the components below the root of drive C.
struct SplitPath {
    std::string native;  // set for a path of this machine
    std::vector<std::string_view> parts;
};

SplitPath split_windows_path(std::string_view windows_path) {
    if (windows_path.empty()) raise_path_not_found("empty path");
    if (windows_path.size() > kMaxPathLength) raise_path_not_found("path too long");
    if (windows_path.find('\0') != std::string_view::npos)
        raise_path_not_found("path holds a zero byte");

    SplitPath split;
    if (windows_path.front() == '/') {
        split.native = windows_path;
        std::replace(split.native.begin(), split.native.end(), '\\', '/');
        return split;
    }

    std::string_view rest = windows_path;
    if (rest.size() >= 2 && rest[1] == ':') {
        const char letter = rest[0];
        if (letter != 'C' && letter != 'c')
            raise_path_not_found(std::string("drive ") + letter + ": is not available");
        rest.remove_prefix(2);
    } else if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
        raise_path_not_found("network paths are not available: " + std::string(windows_path));
    }

    while (!rest.empty()) {
        const auto end = std::find_if(rest.begin(), rest.end(), is_separator);
        const std::string_view part(rest.begin(), end);
        rest.remove_prefix(part.size() + (end == rest.end() ? 0 : 1));
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (split.parts.empty())
                raise_path_not_found("path climbs above the root of drive C: " +
                                     std::string(windows_path));
            split.parts.pop_back();
            continue;
        }
        split.parts.push_back(part);
    }
    return split;
}

}  // namespace

std::filesystem::path map_windows_path(std::string_view windows_path) {
    const SplitPath split = split_windows_path(windows_path);
    if (!split.native.empty()) return split.native;
    std::filesystem::path mapped = drive_c_root();
    for (const auto part : split.parts) mapped /= part;
    return mapped;
}

FolderEntry open_folder_of(std::string_view windows_path) {
    const SplitPath split = split_windows_path(windows_path);
    FolderEntry entry;
    if (!split.native.empty()) {
        const std::filesystem::path native(split.native);
        entry.path = native;
        entry.name = native.filename().string();
        if (entry.name.empty()) raise_path_not_found("not a file or folder name: " + split.native);
        const std::filesystem::path folder = native.parent_path();
        entry.folder = FileDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!entry.folder)
            raise_for_errno(errno, ErrorNumber::path_not_found, "cannot open", folder);
        return entry;
    }
    if (split.parts.empty())
        raise_path_not_found("not a file or folder name: " + std::string(windows_path));
    entry.path = drive_c_path();
    entry.folder = open_drive_c(entry.path);
    for (std::size_t i = 0; i + 1 < split.parts.size(); ++i) {
        const std::string part(split.parts[i]);
        entry.path /= part;
        // O_NOFOLLOW: a link planted where a folder belongs is refused, not
        // followed to a folder of someone else's choosing.
        FileDescriptor next(::openat(entry.folder.get(), part.c_str(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            if (errno == ELOOP)
                raise_path_not_found("a link stands where a folder belongs: " +
                                     entry.path.string());
            raise_for_errno(errno, ErrorNumber::path_not_found, "cannot open", entry.path);
        }
        entry.folder = std::move(next);
    }
    entry.name = split.parts.back();
    entry.path /= entry.name;
    return entry;
}

std::filesystem::path map_windows_directory(std::string_view windows_path) {
    std::filesystem::path folder = map_windows_path(windows_path);
    create_private_directories(folder);
    return folder;
}

}  // namespace velmarin::platform
