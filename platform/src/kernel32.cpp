#include "velmarin/platform/kernel32.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "velmarin/platform/error.h"
#include "velmarin/platform/paths.h"

namespace {

// The Windows path of the system directory, without a closing separator
// unless it is a drive's root.
std::string system_directory_text() {
    const char* configured = std::getenv("VELMARIN_SYSTEM_DIR");
    std::string text =
        (configured != nullptr && configured[0] != '\0') ? configured : "C:\\WINDOWS\\system32";
    const auto is_separator = [](char c) { return c == '\\' || c == '/'; };
    while (text.size() > 1 && is_separator(text.back()) && !(text.size() == 3 && text[1] == ':')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
    const std::string text = system_directory_text();
    try {
        velmarin::platform::map_windows_path(text);
    } catch (const velmarin::RuntimeError&) {
        return 0;
    }
    if (text.size() >= std::numeric_limits<UINT>::max()) return 0;
    const auto length = static_cast<UINT>(text.size());
    // A caller asking for the size gets it without anything being made.
    if (lpBuffer == nullptr || uSize <= length) return length + 1;
    try {
        velmarin::platform::map_windows_directory(text);
    } catch (const velmarin::RuntimeError&) {
        return 0;
    }
    std::memcpy(lpBuffer, text.c_str(), length + 1);
    return length;
}
