// The display driver under user32: it turns the display's events into
// DisplayEvents and carries out requests on windows, the pointer and the
// clock. It knows nothing of window procedures, messages, timers, focus
// within the program or the pointer's display count; user32 keeps those.
//
// Handles are those of the display (X window ids on X11, small integers on
// the headless display), so a window of another program is a handle like
// any other. Every request on another program's window may find it gone:
// the driver then answers with a failure, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "velmarin/platform/user32.h"
#include "velmarin/platform/wintypes.h"

namespace velmarin::platform {

// A top-level window's frame, where the display has a window manager.
enum class Frame { none, fixed, sizable };

// The buttons a frame offers beside moving (and sizing, for a sizable frame).
struct FrameButtons {
    bool close = false;
    bool minimize = false;
    bool maximize = false;
    bool operator==(const FrameButtons&) const = default;
};

struct WindowSpec {
    HWND parent = 0;  // 0: a top-level window; else ours or another program's
    int x = 0;        // top-level: screen pixels; child: pixels in the parent
    int y = 0;
    int width = 0;
    int height = 0;
    std::string caption;     // UTF-8
    std::string class_name;  // for the window manager's class hint
    Frame frame = Frame::none;
    FrameButtons buttons;  // with a fixed or sizable frame
    bool skip_taskbar = false;
    bool topmost = false;
};

struct DisplayEvent {
    enum class Kind {
        key_down,    // key, scan_code, extended; for the program's keyboard focus
        key_up,      // as key_down
        mouse_move,  // window: ours, under the pointer; x, y in its client area; screen; buttons
        wheel,       // wheel_delta (+120 a notch away from the user); screen; buttons
        close,       // window: ours; a close request from the window manager or a program
        expose,      // window: ours; part of it needs painting
        resized,     // window: ours; width, height: a size the display gave it
        activation,  // window: our top-level that now has the input focus, 0 when none has
        destroyed,   // window: ours, destroyed by another program or with its window it
                     // lay in; once, for the windows of ours below it too
    };
    Kind kind = Kind::expose;
    HWND window = 0;
    int key = 0;  // virtual-key code
    int scan_code = 0;
    bool extended = false;
    int x = 0;
    int y = 0;
    POINT screen{};
    WORD buttons = 0;  // MK_ flags
    int wheel_delta = 0;
    int width = 0;
    int height = 0;
};

struct ScreenSize {
    int width = 0;
    int height = 0;
};

class DisplayDriver {
  public:
    enum class Stack { top, bottom };

    virtual ~DisplayDriver() = default;

    // Windows of ours. Sizes of 0 are allowed.
    virtual HWND create_window(const WindowSpec& spec) = 0;  // 0 when refused
    virtual void destroy_window(HWND window) = 0;            // with its descendants
    // activate: a top-level window takes the input focus once it shows.
    virtual void show_window(HWND window, bool visible, bool activate) = 0;
    virtual void place_window(HWND window, int x, int y, int width, int height) = 0;
    virtual void restack_window(HWND window, Stack where) = 0;
    virtual void set_topmost(HWND window, bool topmost) = 0;
    virtual void set_skip_taskbar(HWND window, bool skip) = 0;
    // parent 0: the window becomes top-level. (x, y) is its place in the new
    // parent. False when the new parent is gone.
    virtual bool set_parent(HWND window, HWND parent, int x, int y) = 0;
    // Asks for the input focus for a top-level window of ours.
    virtual void activate_window(HWND window) = 0;
    // rgb: rows top first, three bytes a pixel, red, green, blue.
    virtual void set_icon(HWND window, int width, int height, const std::uint8_t* rgb,
                          int stride) = 0;
    // Hides the pointer over every window of ours, or shows it again.
    virtual void set_pointer_hidden(bool hidden) = 0;

    // Any window on the display.
    virtual bool is_window(HWND window) = 0;
    virtual bool client_size(HWND window, int& width, int& height) = 0;
    virtual bool screen_origin(HWND window, POINT& origin) = 0;
    // A top-level window of any program, hidden ones included, whose caption
    // equals caption without regard to ASCII letter case; 0 when none.
    virtual HWND find_top_level(std::string_view caption) = 0;
    virtual HWND root_window() = 0;

    // The pointer and the screen.
    virtual POINT pointer_position() = 0;
    // The move reaches the program as a mouse_move, like any other.
    virtual void warp_pointer(int x, int y) = 0;
    virtual ScreenSize screen_size() = 0;
    virtual Dpi dpi() = 0;

    // Events and time.
    virtual bool next_event(DisplayEvent& event) = 0;  // never waits
    // Returns when an event may be ready or timeout_ms has passed (-1: no
    // limit).
    virtual void wait_events(std::int64_t timeout_ms) = 0;
    virtual std::int64_t now_ms() = 0;  // a monotonic clock
};

// Captions and class names compare byte by byte, ASCII letters without
// regard to case.
inline bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Installing a driver starts a fresh window system on it: no windows, no
// messages, no timers, the pointer's display count 0. nullptr uninstalls.
void install_display_driver(std::unique_ptr<DisplayDriver> driver);
// The installed driver; a RuntimeError when none is installed.
DisplayDriver& display_driver();
bool has_display_driver();

}  // namespace velmarin::platform
