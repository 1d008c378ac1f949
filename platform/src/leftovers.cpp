#include "velmarin/platform/leftovers.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstring>

namespace velmarin::platform {

namespace {

struct Entry {
    int folder = -1;  // the record's own descriptor of the folder
    dev_t folder_device = 0;
    ino_t folder_inode = 0;
    // The entry itself, held open so that its inode number cannot pass to a
    // file made under its name after it has gone.
    int self = -1;
    dev_t device = 0;
    ino_t inode = 0;
    bool is_folder = false;
    char name[NAME_MAX + 1] = {};
};

// Fixed in size and filled in advance, so that removing needs no memory. The
// program's passing work notes a few entries at a time: a folder, a picture
// and its temporary file.
constexpr std::size_t kCapacity = 16;
// In the order noted; the first `used` entries are taken.
constinit std::array<Entry, kCapacity> entries{};
constinit std::size_t used = 0;

bool same_entry(const Entry& entry, const struct stat& folder, const char* name) {
    return entry.folder_device == folder.st_dev && entry.folder_inode == folder.st_ino &&
           std::strcmp(entry.name, name) == 0;
}

// Whether the entry still names what was created, not something made under
// its name since.
bool still_there(const Entry& entry) {
    struct stat now {};
    return ::fstatat(entry.folder, entry.name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           now.st_dev == entry.device && now.st_ino == entry.inode;
}

void close_entry(Entry& entry) {
    if (entry.self >= 0) ::close(entry.self);
    if (entry.folder >= 0) ::close(entry.folder);
    entry = Entry{};
}

void drop(std::size_t index) {
    close_entry(entries[index]);
    for (std::size_t i = index + 1; i < used; ++i) entries[i - 1] = entries[i];
    entries[--used] = Entry{};
}

}  // namespace

void note_created(int folder, const char* name) noexcept {
    if (::strnlen(name, NAME_MAX + 1) > NAME_MAX) return;
    struct stat folder_status {};
    if (::fstat(folder, &folder_status) != 0) return;
    for (std::size_t i = used; i-- > 0;) {
        if (!still_there(entries[i]) || same_entry(entries[i], folder_status, name)) drop(i);
    }
    if (used == kCapacity) return;
    Entry entry;
    entry.self = ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    entry.folder = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    struct stat status {};
    if (entry.self < 0 || entry.folder < 0 || ::fstat(entry.self, &status) != 0) {
        close_entry(entry);
        return;
    }
    entry.folder_device = folder_status.st_dev;
    entry.folder_inode = folder_status.st_ino;
    entry.device = status.st_dev;
    entry.inode = status.st_ino;
    entry.is_folder = S_ISDIR(status.st_mode);
    std::strcpy(entry.name, name);
    entries[used++] = entry;
}

void note_deleted(int folder, const char* name) noexcept {
    struct stat folder_status {};
    if (::fstat(folder, &folder_status) != 0) return;
    for (std::size_t i = used; i-- > 0;) {
        if (same_entry(entries[i], folder_status, name)) drop(i);
    }
}

void remove_leftovers() noexcept {
    // Newest first: a file goes before the folder that holds it.
    for (std::size_t i = used; i-- > 0;) {
        Entry& entry = entries[i];
        if (still_there(entry))
            ::unlinkat(entry.folder, entry.name, entry.is_folder ? AT_REMOVEDIR : 0);
        close_entry(entry);
    }
    used = 0;
}

}  // namespace velmarin::platform
