// What a top-level window tells of the process behind it.
#pragma once

#include <X11/Xlib.h>

namespace velmarin::x11 {

// The host the program runs on (WM_CLIENT_MACHINE) and its process id
// (_NET_WM_PID), as desktop clients give them: a window manager can then
// offer to end a program that stopped answering, and tools can find the
// process of a window.
void name_process(::Display* display, Window window, Atom net_wm_pid);

}  // namespace velmarin::x11
