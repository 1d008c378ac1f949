// The file statements. Paths are Windows paths, mapped onto this machine as
// velmarin/platform/paths.h describes. Every failure raises RuntimeError with
// the number a forms program knows it by: 52 bad file number, 53 file not
// found, 55 file already open, 61 disk full, 67 too many files, 70 permission
// denied, 75 path/file access error (also a folder that is not empty or
// already exists), 76 path not found.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "velmarin/forms/numbers.h"

namespace velmarin::forms {

// Records are copied byte for byte, which is the files' little-endian order
// only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

// A free file number, the lowest of 1 to 255 that no open file uses.
Integer FreeFile();

// Deletes a file (no wildcards). A folder, or a file open under a file
// number, is not deleted.
void Kill(const std::string& path);
// Removes an empty folder. A link is not followed.
void RmDir(const std::string& path);
// Creates a folder (mode 0700); its parent must exist.
void MkDir(const std::string& path);
// Copies a file. An existing destination is replaced in one step, so a copy
// that fails leaves it as it was. The copy has mode 0600, or 0700 when the
// source may be run by its owner.
void FileCopy(const std::string& source, const std::string& destination);

// Open path For Binary Access Read Write As #file_number (1 to 511). Creates
// an empty file (mode 0600) when there is none; a link in the file's place is
// refused. Reading and writing start at byte 0.
void OpenBinary(const std::string& path, Integer file_number);
void Close(Integer file_number);
// The length of the open file in bytes.
std::int64_t LOF(Integer file_number);

// Reads block.size() bytes from the current position and moves past them.
// Bytes beyond the end of the file read as 0; that is no failure.
void GetBytes(Integer file_number, std::span<std::uint8_t> block);
// Writes the bytes at the current position and moves past them.
void PutBytes(Integer file_number, std::span<const std::uint8_t> block);

// A value that a file holds as its bytes in memory order: trivially copyable
// and without padding, so that a record's fields lie in the file one after
// another.
template <class T>
concept FileRecord = std::is_trivially_copyable_v<T> &&
    (std::has_unique_object_representations_v<T> || std::is_floating_point_v<T>);

// Get #file_number, , record
template <FileRecord T>
void Get(Integer file_number, T& record) {
    GetBytes(file_number, std::span(reinterpret_cast<std::uint8_t*>(&record), sizeof(T)));
}
// Get #file_number, , bytes: the whole array.
inline void Get(Integer file_number, std::vector<std::uint8_t>& bytes) {
    GetBytes(file_number, bytes);
}

// Put #file_number, , record
template <FileRecord T>
void Put(Integer file_number, const T& record) {
    PutBytes(file_number, std::span(reinterpret_cast<const std::uint8_t*>(&record), sizeof(T)));
}
inline void Put(Integer file_number, const std::vector<std::uint8_t>& bytes) {
    PutBytes(file_number, bytes);
}

}  // namespace velmarin::forms
