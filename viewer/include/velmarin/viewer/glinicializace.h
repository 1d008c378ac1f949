// The graphics set-up module: the pixel format, the fatal error box, the grey
// palette, and the mouse-wheel hook on the drawing surface. GLinicializace is
// Czech for "GL initialisation".
#pragma once

#include <string>

#include "velmarin/platform/wintypes.h"

namespace velmarin::viewer::GLinicializace {

// The window procedure that HookWheel replaced; 0 until it runs.
extern LONG_PTR OldWheelProc;

// The request every pixel-format choice makes: a double-buffered RGBA format
// with 24 colour and 24 depth bits.
PIXELFORMATDESCRIPTOR pixel_format_request();

void SetupPixelFormat(HDC hDC);
[[noreturn]] void FatalError(const std::string& message);
void SetupPalette(HDC hDC);

void HookWheel(const HWND& window);
void UnhookWheel(const HWND& window);
LRESULT WheelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace velmarin::viewer::GLinicializace
