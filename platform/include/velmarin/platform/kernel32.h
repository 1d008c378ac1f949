// The system directory (kernel32).
#pragma once

#include "velmarin/platform/winbase.h"

// Writes the Windows path of the system directory, "C:\WINDOWS\system32" on
// drive C unless $VELMARIN_SYSTEM_DIR names another Windows path; the folder
// is created when missing. Returns the length written without the zero, or,
// when the buffer cannot hold the path and its zero, the size needed with the
// zero; 0 when the directory cannot be had.
UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);
