// Walks over window trees, other programs' included, in search of the window
// a window manager treats as a client: the one that carries WM_STATE. Any
// window on the way may vanish: run them inside an ErrorTrap, where a gone
// window reads as one without children, parent or WM_STATE.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace velmarin::x11 {

// The children of a window, topmost first.
std::vector<Window> children_of(Display* display, Window window);

bool has_wm_state(Display* display, Atom wm_state, Window window);

// The window below a frame, nearest to it, that carries WM_STATE; None when
// there is none within the depth and the number of windows a window manager
// uses.
Window client_below(Display* display, Atom wm_state, Window frame);

// The nearest of a window and its ancestors that carries WM_STATE, or the
// one just below the root; None when the window is gone.
Window top_level_of(Display* display, Atom wm_state, Window window);

}  // namespace velmarin::x11
