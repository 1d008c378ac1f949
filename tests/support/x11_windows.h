// Finding the program's windows from another X client: by their title, or by
// any test of each mapped window.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

namespace velmarin::test {

// While the object lives, X errors are ignored: a window another client
// destroys between being listed and being asked about fails the request
// instead of ending this process. On leaving, the requests made so far are
// answered and the previous handler comes back.
class IgnoredXErrors {
  public:
    explicit IgnoredXErrors(Display* display)
        : display_(display), previous_(XSetErrorHandler(ignore)) {}
    ~IgnoredXErrors() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    IgnoredXErrors(const IgnoredXErrors&) = delete;
    IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;

  private:
    static int ignore(Display*, XErrorEvent*) { return 0; }

    Display* display_;
    XErrorHandler previous_;
};

// The window's _NET_WM_NAME, empty when it has none or has gone.
inline std::string window_caption(Display* display, Window window) {
    const IgnoredXErrors trap(display);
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

using WindowTest = std::function<bool(Window, const XWindowAttributes&)>;

namespace detail {

inline void collect_mapped(Display* display, Window parent, int depth, const WindowTest& wanted,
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
        if (wanted(children[i], attributes))
            found.push_back(children[i]);
        else if (depth > 1)
            collect_mapped(display, children[i], depth - 1, wanted, found);
    }
    if (children != nullptr) XFree(children);
}

}  // namespace detail

// The mapped windows below the parent that the test accepts, bottom to top:
// its children, or with `depth` above 1 also those that many levels down,
// though never below a window accepted. Windows that go while they are
// looked at are passed over.
inline std::vector<Window> mapped_windows(Display* display, Window parent, int depth,
                                          const WindowTest& wanted) {
    std::vector<Window> found;
    XSync(display, False);
    const IgnoredXErrors trap(display);
    detail::collect_mapped(display, parent, depth, wanted, found);
    return found;
}

// The mapped windows titled so: top-level ones, or with `depth` above 1 also
// those that many levels down, as a window manager's frames hold its clients.
inline std::vector<Window> mapped_windows_titled(Display* display, const std::string& title,
                                                 int depth = 1) {
    return mapped_windows(display, DefaultRootWindow(display), depth,
                          [&](Window window, const XWindowAttributes&) {
                              return window_caption(display, window) == title;
                          });
}

}  // namespace velmarin::test
