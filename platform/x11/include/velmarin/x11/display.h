// The X11 display driver: opening it, and the one X connection it owns, which
// the GL, painting and dialog drivers share.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <memory>

#include "velmarin/platform/display_driver.h"

namespace velmarin::x11 {

// Opens the X display (name: as XOpenDisplay takes it; nullptr for DISPLAY).
// Throws velmarin::RuntimeError with a plain text when there is no reachable
// display, so that main can print it and end with a non-zero status.
std::unique_ptr<platform::DisplayDriver> open_display(const char* name);

// The connection of the installed X11 driver; nullptr when the installed
// driver is not the X11 one.
Display* display();

// The visual and depth every window of ours is created with: double-buffered
// RGBA with 8 bits a colour and a 24-bit depth buffer where GLX offers one,
// the screen's default visual otherwise.
XVisualInfo window_visual();

// Events on windows that user32 does not know (a dialog's own windows, say)
// are offered to the handlers added here, in order, until one returns true.
using EventHandler = std::function<bool(const XEvent&)>;
int add_event_handler(EventHandler handler);  // an id for remove_event_handler
void remove_event_handler(int id);

// Code that runs a loop of its own on the connection (a modal dialog) hands
// every event that is not its own to this, so that user32 sees it as usual.
void forward_event(const XEvent& event);

}  // namespace velmarin::x11
