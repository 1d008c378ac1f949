// The one error type that run-time failures raise. It carries the run time's
// error number and a description, so that a caller which lets a failure "go
// to the caller" can still report it plainly at the top.
#pragma once

#include <stdexcept>
#include <string>

namespace velmarin {

// Error numbers of the run time, by the values a forms program knows them by.
enum class ErrorNumber : int {
    overflow = 6,
    out_of_memory = 7,
    subscript_out_of_range = 9,
    internal_error = 51,
    bad_file_number = 52,
    file_not_found = 53,
    bad_file_mode = 54,
    file_already_open = 55,
    device_io_error = 57,
    file_already_exists = 58,
    disk_full = 61,
    input_past_end = 62,
    too_many_files = 67,
    permission_denied = 70,
    path_file_access_error = 75,
    path_not_found = 76,
    invalid_picture = 481,
    unsupported = 438,
};

class RuntimeError : public std::runtime_error {
  public:
    RuntimeError(ErrorNumber number, const std::string& description)
        : std::runtime_error(description), number_(number) {}
    ErrorNumber number() const { return number_; }

  private:
    ErrorNumber number_;
};

}  // namespace velmarin
