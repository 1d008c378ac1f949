/*
 * Emulates read-only access to the Windows registry. RegOpenKeyExA turns a root or opened handle
 * plus a backslash-separated sub key into a key path, checks that the key exists and hands out a
 * new handle. RegQueryValueExA reads a value under a handle's path, and RegCloseKey forgets the
 * handle. All three share one process-wide map from handle to path, while root handles are
 * recognised by value and never stored.
 */
#include "velmarin/platform/advapi32.h"

#include <cstring>
#include <map>
#include <string_view>

#include "registry_file.h"
#include "velmarin/platform/refusal.h"

namespace {

using velmarin::platform::registry::KeyPath;
namespace registry = velmarin::platform::registry;

// Access that only reads; anything beyond it is refused.
constexpr REGSAM kReadAccess = KEY_READ | KEY_WOW64_64KEY | KEY_WOW64_32KEY;

// A sub key name longer than this cannot name a key: Windows limits a key's
// path to this many characters.
constexpr std::size_t kMaxSubKeyLength = 32767;

// Handles of opened keys lie below the root keys' values and never reuse a
// handle that is still open.
constexpr HKEY kFirstHandle = 0x100;
constexpr HKEY kLastHandle = 0x7FFFFFFF;

std::map<HKEY, KeyPath>& open_keys() {
    static std::map<HKEY, KeyPath> keys;
    return keys;
}

std::optional<KeyPath> key_of(HKEY key) {
    if (const auto root = registry::root_key_name(key)) return KeyPath{std::string(*root)};
    const auto found = open_keys().find(key);
    if (found == open_keys().end()) return std::nullopt;
    return found->second;
}

HKEY new_handle(KeyPath key) {
    static HKEY next = kFirstHandle;
    while (open_keys().contains(next)) next = next == kLastHandle ? kFirstHandle : next + 1;
    const HKEY handle = next;
    next = next == kLastHandle ? kFirstHandle : next + 1;
    open_keys().emplace(handle, std::move(key));
    return handle;
}

}  // namespace

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                   PHKEY phkResult) {
    (void)ulOptions;
    // A root handle resolves to a one-element path holding the root's name.
    std::optional<KeyPath> key = key_of(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = 0;
    if ((samDesired & ~kReadAccess) != 0)
        return velmarin::platform::fail_loudly("RegOpenKeyExA", "keys open for reading only",
                                               ERROR_ACCESS_DENIED);

    // A null or empty sub key opens a second handle to the same key without checking that it
    // exists.
    if (lpSubKey != nullptr && lpSubKey[0] != '\0') {
        // Scans at most one character past the limit, so an over-long name is caught without
        // reading all of it.
        std::string_view sub(lpSubKey, ::strnlen(lpSubKey, kMaxSubKeyLength + 1));
        if (sub.size() > kMaxSubKeyLength) return ERROR_FILE_NOT_FOUND;
        if (sub.front() == '\\') return ERROR_BAD_PATHNAME;
        // Only one trailing backslash is dropped: "A\B\" gives A and B, while "A\\B" meets an
        // empty name and fails.
        if (sub.back() == '\\') sub.remove_suffix(1);
        while (true) {
            const std::size_t end = sub.find('\\');
            const std::string_view name = sub.substr(0, end);
            if (name.empty()) return ERROR_BAD_PATHNAME;
            key->emplace_back(name);
            if (end == std::string_view::npos) break;
            sub.remove_prefix(end + 1);
        }
        if (!registry::load().key_exists(*key)) return ERROR_FILE_NOT_FOUND;
    }
    *phkResult = new_handle(std::move(*key));
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData) {
    const std::optional<KeyPath> key = key_of(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr))
        return ERROR_INVALID_PARAMETER;

    // A null value name is looked up as the empty name.
    const std::string_view name =
        lpValueName == nullptr ? std::string_view() : std::string_view(lpValueName);
    const std::optional<registry::Value> value = registry::load().find(*key, name);
    if (!value) return ERROR_FILE_NOT_FOUND;
    const auto size = static_cast<DWORD>(value->data.size());
    if (lpType != nullptr) *lpType = value->type;
    // When the buffer is too small, the type is still written and the needed size returned, but
    // nothing is copied; with lpData null, only the size is reported.
    if (lpData != nullptr && *lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    if (lpData != nullptr && size > 0) std::memcpy(lpData, value->data.data(), size);
    if (lpcbData != nullptr) *lpcbData = size;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) {
    if (velmarin::platform::registry::root_key_name(hKey)) return ERROR_SUCCESS;
    // Closing a root handle succeeds and changes nothing; an unknown or already closed handle
    // erases nothing.
    return open_keys().erase(hKey) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
