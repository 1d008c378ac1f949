// GL windows on the test display, made the way the program's window driver
// makes its own, for the X11 GL tests and the GL benchmark.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmarin::gltest {

// One connection for the whole process: Xvfb resets when its last client
// leaves, and a connection opened during the reset fails.
inline Display* shared_display() {
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

struct GlWindow {
    Window window = 0;
    Colormap colormap = 0;
};

// A top-level window with the visual, mapped by the time this returns.
inline GlWindow create_gl_window(Display* display, const XVisualInfo& visual, unsigned width,
                                 unsigned height) {
    const Window root = RootWindow(display, visual.screen);
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(display, root, visual.visual, AllocNone);
    attributes.border_pixel = 0;
    attributes.event_mask = StructureNotifyMask;
    const Window window =
        XCreateWindow(display, root, 0, 0, width, height, 0, visual.depth, InputOutput,
                      visual.visual, CWColormap | CWBorderPixel | CWEventMask, &attributes);
    XMapWindow(display, window);
    XEvent event;
    do XWindowEvent(display, window, StructureNotifyMask, &event);
    while (event.type != MapNotify);
    return {window, attributes.colormap};
}

inline void destroy_gl_window(Display* display, const GlWindow& w) {
    XDestroyWindow(display, w.window);
    XFreeColormap(display, w.colormap);
    XSync(display, False);
}

}  // namespace velmarin::gltest
