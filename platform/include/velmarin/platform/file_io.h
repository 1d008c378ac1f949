// Small pieces of file handling that the file statements, the registry, the
// picture facility and the system directory share: failures turned into
// run-time errors, a file descriptor that closes itself, and the replacement
// of a file in one step.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "velmarin/platform/error.h"

namespace velmarin::platform {

// The run-time error for a failed system call. when_missing is the number for
// ENOENT, since a statement that expects a file reports "file not found" where
// one that expects a folder reports "path not found".
[[noreturn]] void raise_for_errno(int errno_value, ErrorNumber when_missing, std::string_view what,
                                  const std::filesystem::path& path);

// Creates the folder and its missing parents; the ones it creates get mode
// 0700. Raises RuntimeError(path_not_found) when something else stands in the
// way.
void create_private_directories(const std::filesystem::path& folder);

class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();

  private:
    int fd_ = -1;
};

// How the new file of a replacement is named beside the final one.
enum class ReplacementNaming {
    // "." name "." six random letters or digits.
    unique,
    // "." name ".new": for a writer that a lock of the caller's makes the only
    // one, so that a file under that name is a leftover and is removed first.
    fixed,
    // "." name ".tmp" pid "." attempt, locked (flock) from its creation until
    // it has the final name. A lock dies with its process, so such files that
    // can be locked were left by killed writers; they are removed first.
    locked,
};

// Removes the new file that a writer of `name` killed before its rename left
// in the folder under ReplacementNaming::fixed. Only for the holder of the
// lock that makes writers take turns.
void remove_stale_replacement(int folder, std::string_view name);

struct ReplacementOptions {
    ReplacementNaming naming = ReplacementNaming::unique;
    // The new file's permissions, exactly, whatever the umask; a scratch
    // file's are left to the umask, as a plain create does.
    unsigned mode = 0600;
    // A file of passing work: created under the umask, not flushed to the
    // disk, noted (and the final one once renamed) for an abrupt end
    // (leftovers.h), and a missing folder on its way reported as a failed
    // file access rather than a missing path.
    bool scratch = false;
    // The rename step within the folder; renameat when empty. Tests pass one
    // that fails.
    std::function<int(int folder, const char* from, const char* to)> rename;
};

// Replaces the file `name` in an open folder in one step: the content is
// written into a new file beside it and commit() renames that over the name,
// so that a reader finds the old file or the new one, never a part. Until the
// commit has succeeded, the object removes its new file when it goes, and the
// file under the name stays as it was. Failures raise RuntimeError; messages
// name the files as `shown` (the final file's path or name) names them.
class ReplacementFile {
  public:
    ReplacementFile(int folder, std::string name, std::filesystem::path shown,
                    ReplacementOptions options = {});
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    void write(std::span<const std::uint8_t> bytes);
    void commit();

  private:
    [[noreturn]] void fail(int errno_value, std::string_view what,
                           const std::filesystem::path& path) const;
    bool try_create(unsigned attempt);
    void discard() noexcept;
    std::filesystem::path shown_new_file() const;

    int folder_;
    std::string name_;
    std::filesystem::path shown_;
    ReplacementOptions options_;
    std::string temporary_;  // the new file's name while it stands
    FileDescriptor file_;
    bool committed_ = false;
};

}  // namespace velmarin::platform
