// The state of the window system that the user32 routines share: the window
// table, the classes, the message queue, the timers, focus and activation,
// the pointer's display count. One per installed display driver.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "velmarin/platform/display_driver.h"
#include "velmarin/platform/user32.h"

namespace velmarin::platform::user32 {

struct WindowClass {
    std::string name;
    WNDPROC procedure = nullptr;
};

struct Window {
    HWND handle = 0;
    HWND parent = 0;  // 0: top-level; may be a window of another program
    WNDPROC procedure = nullptr;
    LONG_PTR user_data = 0;
    DWORD style = 0;
    DWORD ex_style = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool visible = false;
    bool paint_pending = false;
    bool destroying = false;
};

struct Timer {
    HWND window = 0;
    UINT id = 0;
    std::int64_t period = 0;
    std::int64_t due = 0;
    bool pending = false;
    std::int64_t pending_since = 0;  // the due time that made it pending
};

struct State {
    explicit State(std::unique_ptr<DisplayDriver> d) : driver(std::move(d)) {}

    std::unique_ptr<DisplayDriver> driver;
    std::vector<WindowClass> classes;
    std::map<HWND, Window> windows;
    std::deque<MSG> queue;  // posted messages and input, in arrival order
    bool quit_posted = false;
    int quit_code = 0;
    std::vector<Timer> timers;
    HWND active = 0;            // our active top-level window; 0 while another program is active
    HWND focus = 0;             // the keyboard focus; only nonzero while we are active
    HWND remembered_focus = 0;  // where the focus goes when activation comes back
    int cursor_count = 0;
    std::array<bool, 256> keys_down{};
    POINT last_pointer{};
};

// The state of the installed driver; a RuntimeError when none is installed.
State& state();
// A window of ours; nullptr for other programs' windows and stale handles.
Window* find_window(HWND handle);
// Our top-level window that holds handle; 0 when its chain of parents ends in
// another program's window.
HWND top_level_of(HWND handle);
// handle is window or lies inside it (through our windows only).
bool is_inside(HWND handle, HWND window);
// Shown, and every parent of ours shown too.
bool is_viewable(HWND handle);

LRESULT send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Window changes shared by several routines.
void set_visible(HWND window, bool visible, bool activate);
void set_place(HWND window, int x, int y, int width, int height);
// Removes a window and what lies in it from the table, sending WM_DESTROY
// first; tell_driver is false when the display destroyed it already.
void destroy_tree(HWND window, bool tell_driver);

// Focus and activation.
void move_focus(HWND window);
void change_activation(HWND top_level);
void focus_on_activation(HWND window);

// Turns what the driver has ready into messages and state changes.
void pump_driver_events();

}  // namespace velmarin::platform::user32
