// A display that lives in memory, for tests: windows of this program and of
// simulated other programs, the input focus, the pointer and a clock that
// moves only when told to. It records every request user32 makes of it, and
// tests read that record.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "velmarin/platform/display_driver.h"

namespace velmarin::headless {

struct SimWindow {
    HWND handle = 0;
    HWND parent = 0;   // 0: top-level
    bool ours = true;  // false: a window of another program
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool visible = false;
    std::string caption;
    platform::Frame frame = platform::Frame::none;
    platform::FrameButtons buttons;
    bool topmost = false;
    bool skip_taskbar = false;
    int icon_width = 0;
    int icon_height = 0;
    std::vector<std::uint8_t> icon_rgb;  // tightly packed rows
    std::vector<HWND> children;          // bottom of the stack first
};

// One request user32 made of the display.
struct Request {
    enum class Kind {
        create,  // window: the new one, 0 when refused; parent: where it was asked for
        destroy,
        show,  // on: the window takes the input focus as it shows
        hide,
        place,  // x, y, width, height
        raise,
        lower,
        topmost,       // on
        skip_taskbar,  // on
        reparent,      // parent: the new one; on: done (false when that parent was gone)
        activate,
        icon,  // width, height
        pointer_hidden,
        pointer_shown,
        warp,  // x, y
    };
    Kind kind = Kind::create;
    HWND window = 0;
    HWND parent = 0;
    bool on = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Request&) const = default;
};

// A line for test messages, e.g. "show 16 activate", "place 16 0 0 640 480".
std::string describe(const Request& request);
inline std::ostream& operator<<(std::ostream& out, const Request& request) {
    return out << describe(request);
}

class HeadlessDisplay : public platform::DisplayDriver {
  public:
    explicit HeadlessDisplay(int width = 1024, int height = 768);

    // DisplayDriver.
    HWND create_window(const platform::WindowSpec& spec) override;
    void destroy_window(HWND window) override;
    void show_window(HWND window, bool visible, bool activate) override;
    void place_window(HWND window, int x, int y, int width, int height) override;
    void restack_window(HWND window, Stack where) override;
    void set_topmost(HWND window, bool topmost) override;
    void set_skip_taskbar(HWND window, bool skip) override;
    bool set_parent(HWND window, HWND parent, int x, int y) override;
    void activate_window(HWND window) override;
    void set_icon(HWND window, int width, int height, const std::uint8_t* rgb, int stride) override;
    void set_pointer_hidden(bool hidden) override;
    bool is_window(HWND window) override;
    bool client_size(HWND window, int& width, int& height) override;
    bool screen_origin(HWND window, POINT& origin) override;
    HWND find_top_level(std::string_view caption) override;
    HWND root_window() override { return root_; }
    POINT pointer_position() override { return pointer_; }
    void warp_pointer(int x, int y) override;
    platform::ScreenSize screen_size() override { return screen_; }
    platform::Dpi dpi() override { return dpi_; }
    bool next_event(platform::DisplayEvent& event) override;
    // Nothing real to wait for: a limited wait moves the clock on by the
    // limit when no event is ready; an unlimited one with nothing ready
    // would never end and throws RuntimeError instead.
    void wait_events(std::int64_t timeout_ms) override;
    std::int64_t now_ms() override { return clock_ms_; }

    // The test's hand on the clock and the screen.
    void advance_clock(std::int64_t ms) { clock_ms_ += ms; }
    void set_dpi(double x, double y) { dpi_ = {x, y}; }

    // The user, through the display. Keys go to the program while one of
    // its windows has the input focus, and are lost otherwise.
    void press_key(int virtual_key, int scan_code = 0, bool extended = false);
    void release_key(int virtual_key, int scan_code = 0, bool extended = false);
    // Moves the pointer (screen pixels, kept as given, negative ones too); the
    // window of ours under it gets a mouse move.
    void move_pointer(int x, int y, WORD buttons = 0);
    void turn_wheel(int delta, WORD buttons = 0);
    // The window manager or another program asks a window of ours to close.
    void request_close(HWND window);
    void expose(HWND window);
    // The window manager gives a window of ours another size.
    void resize_from_outside(HWND window, int width, int height);
    // The input focus moves to a top-level window (ours or another
    // program's); 0 gives it to no window.
    void focus_window(HWND top_level);

    // Other programs' windows. Destroying one destroys what lies in it,
    // windows of ours too.
    HWND create_foreign_window(const std::string& caption, HWND parent = 0, RECT rect = {},
                               bool visible = true);
    void destroy_foreign_window(HWND window);
    // Another program destroys a window of ours, and what lies in it.
    void destroy_from_outside(HWND window);

    // What the display holds and what it was asked.
    const SimWindow* window(HWND handle) const;
    HWND focus_top_level() const { return focus_; }
    bool pointer_hidden() const { return pointer_hidden_; }
    const std::vector<Request>& requests() const { return requests_; }
    void clear() { requests_.clear(); }

  private:
    SimWindow* find(HWND handle);
    SimWindow* find_ours(HWND handle, const char* request);
    HWND new_handle() { return next_handle_++; }
    void add_child(HWND parent, HWND child);
    void remove_child(HWND parent, HWND child);
    void erase_tree(HWND handle, bool report);
    bool viewable(HWND handle) const;
    HWND top_level_of(HWND handle) const;
    HWND window_at(HWND parent, int x, int y) const;
    POINT origin_of(HWND handle) const;
    void expose_tree(HWND handle);
    void set_focus_to(HWND top_level);
    void key(platform::DisplayEvent::Kind kind, int virtual_key, int scan_code, bool extended);
    void record(Request request) { requests_.push_back(request); }
    void push(platform::DisplayEvent event) { events_.push_back(event); }

    platform::ScreenSize screen_;
    platform::Dpi dpi_;
    HWND root_ = 0x0F;
    HWND next_handle_ = 0x10;
    std::map<HWND, SimWindow> windows_;
    std::deque<platform::DisplayEvent> events_;
    std::vector<Request> requests_;
    std::int64_t clock_ms_ = 1000;
    POINT pointer_{};
    bool pointer_hidden_ = false;
    HWND focus_ = 0;
    HWND reported_active_ = 0;
};

}  // namespace velmarin::headless
