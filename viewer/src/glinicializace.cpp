#include "velmarin/viewer/glinicializace.h"

#include <cmath>
#include <cstdint>

#include "velmarin/forms/errors.h"
#include "velmarin/forms/forms.h"
#include "velmarin/forms/numbers.h"
#include "velmarin/platform/gdi32.h"
#include "velmarin/platform/user32.h"
#include "velmarin/viewer/form1.h"
#include "velmarin/viewer/title.h"

namespace velmarin::viewer::GLinicializace {

LONG_PTR OldWheelProc = 0;

PIXELFORMATDESCRIPTOR pixel_format_request() {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = 40;
    pfd.nVersion = 2;
    pfd.dwFlags = PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 24;
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

void SetupPixelFormat(HDC hDC) {
    const PIXELFORMATDESCRIPTOR pfd = pixel_format_request();
    // The index is held as a 16-bit integer: an index beyond its range is an
    // overflow, raised to the caller.
    const forms::Integer pixel_format = forms::CInt(ChoosePixelFormat(hDC, &pfd));
    if (pixel_format == 0) FatalError("Could not retrieve pixel format!");
    SetPixelFormat(hDC, pixel_format, &pfd);
}

void FatalError(const std::string& message) {
    forms::MsgBox("Fatal Error: " + message, forms::vbCritical,
                  std::string("Fatal Error In ") + forms::App().Title);
    // The viewer could not start: the host learns so from the exit status.
    forms::End(1);
}

void SetupPalette(HDC hDC) {
    PIXELFORMATDESCRIPTOR pfd{};
    const int pixel_format = GetPixelFormat(hDC);
    DescribePixelFormat(hDC, pixel_format, sizeof(pfd), &pfd);
    if ((pfd.dwFlags & PFD_NEED_PALETTE) == 0) return;

    // 2 to the power of the colour bits, as a 32-bit integer.
    const std::int32_t palette_size = forms::CLng(std::pow(2.0, pfd.cColorBits));
    LOGPALETTE palette{};
    palette.palVersion = 0x300;
    palette.palNumEntries = static_cast<WORD>(palette_size);
    // The record has room for 256 entries; a larger ramp is a subscript
    // error, raised before any palette exists.
    if (palette_size > 256)
        throw RuntimeError(ErrorNumber::subscript_out_of_range, "Subscript out of range");
    for (std::int32_t i = 0; i < palette_size; ++i) {
        const BYTE level = static_cast<BYTE>(i);
        palette.palPalEntry[i] = {level, level, level, 0};
    }
    const HPALETTE handle = CreatePalette(&palette);
    if (handle != 0) {
        SelectPalette(hDC, handle, FALSE);
        RealizePalette(hDC);
    }
}

void HookWheel(const HWND& window) {
    OldWheelProc = SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&WheelProc));
}

void UnhookWheel(const HWND& window) {
    SetWindowLongA(window, GWL_WNDPROC, OldWheelProc);
}

LRESULT WheelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOUSEWHEEL) {
        forms::try_step([&] {
            const std::int32_t distance = static_cast<std::int32_t>(wParam);
            forms::instance<Form1>().scroll_move(distance);
        });
    }
    LRESULT result = 0;
    forms::try_step([&] {
        result = CallWindowProcA(reinterpret_cast<WNDPROC>(OldWheelProc), window, message, wParam,
                                 lParam);
    });
    return result;
}

}  // namespace velmarin::viewer::GLinicializace
