// The X11 display driver: opening it, and the one X connection it owns, which
// the GL, painting and dialog drivers share.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <optional>

#include "velmarin/platform/display_driver.h"

namespace velmarin::x11 {

// Opens the X display (name: as XOpenDisplay takes it; nullptr for DISPLAY).
// Throws velmarin::RuntimeError with a plain text when there is no reachable
// display, so that main can print it and end with a non-zero status.
std::unique_ptr<platform::DisplayDriver> open_display(const char* name);

// The connection of the installed X11 driver; nullptr when the installed
// driver is not the X11 one.
Display* display();

// Whether the window is one of the installed driver's own and still exists as
// far as the events already received tell (a window destroyed with another
// program's window reports so by its DestroyNotify). Waits for no reply, so
// that it can guard every frame.
bool known_live_window(Window window);

// The display's resolution, one reading for laying out forms and for sizing
// text: the installed driver's own when the connection is its, read afresh
// the same way for another connection.
platform::Dpi resolution(Display* connection);

// The GL visual a window of ours asks for: double-buffered RGBA with 8 bits a
// colour and a 24-bit depth buffer. Empty where GLX offers none.
std::optional<XVisualInfo> gl_window_visual(Display* display, int screen);

// The visual and depth every window of ours is created with: the GL visual
// where there is one, the screen's default visual otherwise.
XVisualInfo window_visual();

}  // namespace velmarin::x11
