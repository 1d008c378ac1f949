// The registry (advapi32): opening a key and reading its values.
//
// The registry is one file of the user's in the REGEDIT4 text format: its
// path is $VELMARIN_REGISTRY (an absolute path) when set, else
// $XDG_CONFIG_HOME/velmarin/registry.reg, else
// ~/.config/velmarin/registry.reg. A missing file is an empty registry, and so
// are settings that cannot be read: a file that is not REGEDIT4 text, a path
// that is not a regular file, a file or folder that is not the user's own or
// that group or others may write. These routines only read it; the
// screen-saver password provider (mpr.h) is its one writer.
//
// In the file: sections "[HKEY_CURRENT_USER\Control Panel\Desktop]" (the
// seven root keys by their full names), then one value a line: "Name"="text"
// (with \\ and \" inside), "Name"=dword:0000002a, "Name"=hex:01,02 or
// "Name"=hex(7):..., and @= for the key's default value. Lines starting with
// ";" are comments; a line that cannot be read is passed over. Key and value
// names compare without regard to letter case.
#pragma once

#include "velmarin/platform/winbase.h"

using PHKEY = HKEY*;
using REGSAM = DWORD;

inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
inline constexpr HKEY HKEY_USERS = 0x80000003;
inline constexpr HKEY HKEY_PERFORMANCE_DATA = 0x80000004;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005;
inline constexpr HKEY HKEY_DYN_DATA = 0x80000006;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;

// Opens a key below a root key or an opened key. Only read access is granted:
// asking for more gives ERROR_ACCESS_DENIED. A key that no section names, as
// itself or as a parent, gives ERROR_FILE_NOT_FOUND.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);

// Reads a value. REG_SZ data counts its terminating zero; REG_DWORD is four
// bytes, little-endian. With lpData null, *lpcbData receives the size; with a
// buffer too small, ERROR_MORE_DATA and the size needed.
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData);

LONG RegCloseKey(HKEY hKey);
