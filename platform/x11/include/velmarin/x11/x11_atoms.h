// The atoms the X11 drivers name, interned together in one round trip.
#pragma once

#include <X11/Xlib.h>

namespace velmarin::x11 {

struct Atoms {
    Atom wm_protocols;
    Atom wm_delete_window;
    Atom wm_state;
    Atom net_wm_name;
    Atom net_wm_icon_name;
    Atom utf8_string;
    Atom net_wm_state;
    Atom net_wm_state_above;
    Atom net_wm_state_fullscreen;
    Atom net_wm_state_skip_taskbar;
    Atom net_wm_state_modal;
    Atom net_wm_window_type;
    Atom net_wm_window_type_dialog;
    Atom net_active_window;
    Atom net_wm_icon;
    Atom net_supporting_wm_check;
    Atom net_supported;
    Atom net_wm_pid;
    Atom motif_wm_hints;

    static Atoms intern(Display* display);
};

}  // namespace velmarin::x11
