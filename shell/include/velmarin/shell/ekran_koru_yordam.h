// The start-up module: reads the switch the screen-saver host started the
// program with and starts the matching mode. EkranKoruYordam is Turkish:
// Ekran Koruyucu "screen saver", Yordam "procedure"; the screen-saver module.
#pragma once

#include <cstdint>
#include <string>

#include "velmarin/platform/wintypes.h"

namespace velmarin::shell::EkranKoruYordam {

// Twips per screen pixel, across and down.
extern std::int16_t TwipsX;
extern std::int16_t TwipsY;
// The host window named on the command line; 0 until read.
extern std::int32_t PreviewParent;
// The host window's client rectangle, as the preview last read it.
extern RECT PreviewRect;
// The preview picture box's procedure before the hook; 0 while none is kept.
extern LONG_PTR OldPreviewProc;
// Whether the preview picture box sits in the host window.
extern bool PreviewEmbedded;

void Main();
bool NoWindowTitled(const std::string& caption);
void ChangePassword();

void HookPreview(const HWND& window);
void UnhookPreview(const HWND& window);
LRESULT PreviewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Asks the screen-saver password check for the viewer's window.
std::int16_t CheckPassword();
// Whether the user has switched the screen-saver password on.
bool PasswordFlagSet();
// One registry value as text; empty on every failure.
std::string ReadRegValue(std::int32_t root_key, const std::string& subkey,
                         const std::string& value_name);

}  // namespace velmarin::shell::EkranKoruYordam
