// Windows paths on this machine. The system names files by Windows paths
// ("C:\Qelvard\..."); this is where they become paths of this machine.
//
// - "\" and "/" both separate components.
// - Drive C is a private directory of the user (mode 0700): the environment
//   variable VELMARIN_DRIVE_C names it when set (an absolute path); otherwise
//   $XDG_RUNTIME_DIR/velmarin/C when that directory is the user's own and
//   closed to others, else $HOME/.local/share/velmarin/C. It is created on
//   first use, and refused when another user owns it, others may enter it or
//   a symbolic link stands in its place.
// - Other drive letters are not mapped: their paths are refused.
// - A path that starts with a single "\" or has no drive is taken from the
//   root of drive C, the program's current directory.
// - A path that starts with "/" is already a path of this machine (the
//   application's folder is one) and is used as it stands, "\" read as "/".
// - ".." that would climb above the drive's root is refused; names are
//   compared with their letter case, as this machine does.
//
// Refusals raise RuntimeError with ErrorNumber::path_not_found.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "velmarin/platform/file_io.h"

namespace velmarin::platform {

// The user's home folder: $HOME, else the user's entry in the password
// database. Raises RuntimeError(path_not_found) when there is none.
std::filesystem::path home_directory();

// The directory drive C maps to, created when missing. Owner and mode are
// checked on the folder as opened, without following a link in its place.
std::filesystem::path drive_c_root();

// The path of this machine that a Windows path names.
std::filesystem::path map_windows_path(std::string_view windows_path);

// What a path names, reached without following links: the folder that holds
// it, open, and its name there.
struct FolderEntry {
    FileDescriptor folder;
    std::string name;
    std::filesystem::path path;  // the whole path on this machine, for messages
};

// Opens the folder that holds what windows_path names. From the root of
// drive C on, no component is followed when it is a symbolic link: a link, or
// anything but a folder, on the way is refused with path_not_found, so the
// statements that act on the entry relative to the folder stay inside the
// drive. A path of this machine ("/...") has its folder opened as it stands.
// A path that names no entry (the root of drive C) is refused.
FolderEntry open_folder_of(std::string_view windows_path);

// Like map_windows_path, and creates the directory and any missing parent
// (mode 0700) when it does not exist yet.
std::filesystem::path map_windows_directory(std::string_view windows_path);

}  // namespace velmarin::platform
