// What the GL tests and the GL benchmark share.
#pragma once

#include "velmarin/platform/gdi32.h"
#include "velmarin/viewer/glinicializace.h"

namespace velmarin::gltest {

// The request the viewer makes: OpenGL and double buffering (no
// PFD_DRAW_TO_WINDOW), RGBA, 24 colour and 24 depth bits, version 2.
inline PIXELFORMATDESCRIPTOR viewer_request() {
    return viewer::GLinicializace::pixel_format_request();
}

// One call of SetPixelFormat in a table of them, with the result it must give.
struct SetPixelFormatStep {
    const char* name;
    HDC hdc;
    int index;
    BOOL expected;
};

// The viewer's set-up on a window: choose and set the pixel format, create a
// context and make it current. The context, or 0 where a step failed.
inline HGLRC viewer_set_up(HDC hdc) {
    const PIXELFORMATDESCRIPTOR request = viewer_request();
    const int index = ChoosePixelFormat(hdc, &request);
    if (index == 0 || !SetPixelFormat(hdc, index, &request)) return 0;
    const HGLRC context = wglCreateContext(hdc);
    if (context == 0 || !wglMakeCurrent(hdc, context)) return 0;
    return context;
}

}  // namespace velmarin::gltest
