// Small pieces of file handling that the file statements, the registry and
// the system directory share: failures turned into run-time errors, a file
// descriptor that closes itself, and the replacement of a file in one step.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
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

// Writes every byte, going on after interrupted and partial writes.
void write_all(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path);

// Replaces target by new content in one step: the content is written into a
// new file beside it (with the given mode), flushed to the disk and renamed
// over target, so that a reader finds the old file or the new one, never a
// part. On any failure the new file is removed and target stays as it was.
// rename_file is the rename step; tests pass one that fails.
using RenameFunction = int (*)(const char* from, const char* to);
void replace_file(const std::filesystem::path& target, unsigned mode,
                  const std::function<void(int fd)>& write_content,
                  RenameFunction rename_file = nullptr);

}  // namespace velmarin::platform
