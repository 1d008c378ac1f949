#include "x11_window_tree.h"

#include <algorithm>
#include <utility>

namespace velmarin::x11 {

std::vector<Window> children_of(Display* display, Window window) {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children)
        result.assign(children, children + count);
    if (children) XFree(children);
    std::reverse(result.begin(), result.end());
    return result;
}

bool has_wm_state(Display* display, Atom wm_state, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, wm_state, 0, 0, False, AnyPropertyType, &type, &format,
                       &count, &after, &data);
    if (data) XFree(data);
    return type != None;
}

Window client_below(Display* display, Atom wm_state, Window frame) {
    // Window managers put a client a level or three below its frame, among a
    // few dozen windows of decoration. The search looks no further than
    // that, breadth first, so that another program's deep or wide tree of
    // windows costs the probe a bounded number of round trips.
    constexpr int depth_limit = 4;
    constexpr int window_limit = 128;
    int looked_at = 0;
    std::vector<Window> level{frame};
    for (int depth = 0; depth < depth_limit && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (Window parent : level) {
            for (Window child : children_of(display, parent)) {
                if (++looked_at > window_limit) return None;
                if (has_wm_state(display, wm_state, child)) return child;
                next.push_back(child);
            }
        }
        level = std::move(next);
    }
    return None;
}

Window top_level_of(Display* display, Atom wm_state, Window window) {
    for (;;) {
        if (has_wm_state(display, wm_state, window)) return window;
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        const Status queried = XQueryTree(display, window, &root, &parent, &children, &count);
        if (children) XFree(children);
        if (!queried) return None;
        if (parent == root || parent == None) return window;
        window = parent;
    }
}

}  // namespace velmarin::x11
