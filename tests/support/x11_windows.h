// Finding the program's windows from another X client, by their title.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace velmarin::test {

// The window's _NET_WM_NAME, empty when it has none.
inline std::string window_caption(Display* display, Window window) {
    std::string text;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        text.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return text;
}

namespace detail {

inline void collect_titled(Display* display, Window parent, const std::string& title, int depth,
                           std::vector<Window>& found) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        if (window_caption(display, children[i]) == title)
            found.push_back(children[i]);
        else if (depth > 1)
            collect_titled(display, children[i], title, depth - 1, found);
    }
    if (children != nullptr) XFree(children);
}

}  // namespace detail

// The mapped windows titled so: top-level ones, or with `depth` above 1 also
// those that many levels down, as a window manager's frames hold its clients.
inline std::vector<Window> mapped_windows_titled(Display* display, const std::string& title,
                                                 int depth = 1) {
    std::vector<Window> found;
    XSync(display, False);
    detail::collect_titled(display, DefaultRootWindow(display), title, depth, found);
    return found;
}

}  // namespace velmarin::test
