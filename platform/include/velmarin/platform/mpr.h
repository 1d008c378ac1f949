// The screen-saver password: the "SCRSAVE" password provider behind
// PwdChangePasswordA (mpr), and its check VerifyScreenSavePwd (which Windows
// keeps in password.cpl).
//
// The provider keeps a salted yescrypt hash of the password, never the
// password, in the registry file (advapi32.h) under
// HKEY_CURRENT_USER\Control Panel\Desktop as "ScreenSavePasswordHash", and
// sets "ScreenSaveUsePassword" there to dword 1 while it holds one and to 0
// when the password is cleared. Both change in one replacement of the file.
// A password counts as set unless "ScreenSaveUsePassword" is missing, dword 0,
// the text "0" or the empty text: any other value, one that reads as a number
// other than 0 or one that cannot be read as a number at all, makes the check
// ask. With no hash beside it, no password matches. Settings that cannot be
// read (advapi32.h) count as a password set that nothing matches.
//
// The dialogs go through the installed dialog driver (dialog.h); when none
// can be shown, RuntimeError goes to the caller.
#pragma once

#include "velmarin/platform/winbase.h"

// With the provider "SCRSAVE" (any letter case): a modal dialog owned by
// hwnd asks for the old password (when one is set), the new one and its
// confirmation. A wrong old password or a confirmation that differs shows a
// message and asks again; an empty new password clears the password. A new
// password is stored only while the settings still hold what the user was
// checked against: when another dialog changed the password meanwhile,
// nothing is stored, a message says so and the dialog asks again.
// Returns ERROR_SUCCESS once the new password is stored, ERROR_CANCELLED when
// the user cancels, ERROR_CANTWRITE when the registry file could not be
// replaced (it stays as it was), and ERROR_BAD_PROVIDER, without a dialog, for
// any other provider. The reserved values are not used.
DWORD PwdChangePasswordA(LPCSTR lpcRegkeyname, HWND hwnd, DWORD uiReserved1, DWORD uiReserved2);

// Nonzero at once when no password is set. Otherwise asks for the password in
// a modal dialog owned by hwnd and returns nonzero when it matches.
BOOL VerifyScreenSavePwd(HWND hwnd);
