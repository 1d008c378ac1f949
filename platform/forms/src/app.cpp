/*
 * Reads the /proc/self/exe link on each call to get the executable's folder and its name without
 * extension. The command-line text lives in one function-local string that set_command_line
 * replaces and Command returns.
 */
#include "velmarin/forms/app.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "velmarin/forms/errors.h"

namespace velmarin::forms {

namespace {

std::filesystem::path executable() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        // A link that cannot be read raises path_not_found, with the system's message appended.
        throw RuntimeError(ErrorNumber::path_not_found,
                           "cannot find the running executable: " + error.message());
    }
    return path;
}

std::string& command_line() {
    static std::string text;
    return text;
}

}  // namespace

std::string app_path() {
    return executable().parent_path().string();
}

std::string app_exe_name() {
    return executable().stem().string();
}

const std::string& Command() {
    return command_line();
}

void set_command_line(std::string text) {
    command_line() = std::move(text);
}

}  // namespace velmarin::forms
