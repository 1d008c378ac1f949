// The X11 display driver: opening it, and the one X connection it owns, which
// the GL, painting and dialog drivers share. Those drivers are handed the
// display when they are made and must be let go before it.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "velmarin/platform/display_driver.h"
#include "velmarin/x11/x11_atoms.h"

namespace velmarin::x11 {

class X11Display final : public platform::DisplayDriver {
  public:
    // Takes the connection over and closes it when it goes.
    explicit X11Display(::Display* display);
    ~X11Display() override;
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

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
    HWND root_window() override { return static_cast<HWND>(root_); }
    POINT pointer_position() override;
    void warp_pointer(int x, int y) override;
    platform::ScreenSize screen_size() override;
    platform::Dpi dpi() override;
    bool next_event(platform::DisplayEvent& event) override;
    void wait_events(std::int64_t timeout_ms) override;
    std::int64_t now_ms() override;

    ::Display* connection() const { return display_; }
    // The visual and depth every window of ours is created with: the GL
    // visual where there is one, the screen's default visual otherwise.
    const XVisualInfo& visual() const { return visual_; }
    // Turns one X event on a window of ours into what user32 sees.
    void translate(const XEvent& event);
    // Whether the window is one of ours that is neither destroyed by us nor
    // reported destroyed by an event received so far (a window destroyed with
    // another program's window reports so by its DestroyNotify). Waits for no
    // reply, so that it can guard every frame.
    bool known_live(Window window);
    // Whether the window is one of ours that the driver has not seen go.
    bool holds(Window window) const { return ours_.contains(window); }

  private:
    struct Ours {
        Window parent = 0;  // 0: top-level
        int width = 0;      // as user32 asked; X itself holds at least 1
        int height = 0;
        platform::Frame frame = platform::Frame::none;
        bool topmost = false;
        bool skip_taskbar = false;
        // Frameless and over the whole screen: the window manager is asked
        // to give it the screen, panels included.
        bool fullscreen = false;
        bool map_requested = false;  // since the last unmapping
        bool mapped = false;
        bool activate_on_map = false;
        unsigned long configure_serial = 0;  // ConfigureNotify older than this is stale
    };

    Ours* ours(Window window);
    Ours* top_level(HWND window);  // a top-level window of ours, or nullptr
    long event_mask(bool top_level) const;
    void set_caption(Window window, std::string_view caption);
    void set_top_level_hints(Window window, const platform::WindowSpec& spec);
    void set_size_hints(Window window, const Ours& o, int x, int y);
    bool covers_screen(const Ours& o, int x, int y);
    void write_state(Window window, const Ours& o);
    void change_state(Window window, Atom state, bool on);
    void request_activation(Window window);
    void update_activation();
    unsigned int num_lock_mask();
    bool window_manager_running();
    bool window_manager_supports(Atom hint);
    bool caption_matches(Window window, std::string_view caption);
    void push(const platform::DisplayEvent& event) { events_.push_back(event); }

    ::Display* display_;
    int screen_;
    Window root_;
    std::optional<platform::Dpi> dpi_;
    std::optional<unsigned int> num_lock_mask_;
    XVisualInfo visual_{};
    Colormap colormap_;
    Cursor blank_cursor_;
    Atoms atoms_{};
    bool has_window_manager_ = false;
    bool has_fullscreen_ = false;  // the window manager gives windows the whole screen
    bool pointer_hidden_ = false;
    std::map<Window, Ours> ours_;
    std::deque<platform::DisplayEvent> events_;
    HWND reported_active_ = 0;
};

// Opens the X display (name: as XOpenDisplay takes it; nullptr for DISPLAY).
// Throws velmarin::RuntimeError with a plain text when there is no reachable
// display, so that main can print it and end with a non-zero status.
std::unique_ptr<X11Display> open_display(const char* name);

// The resolution of a connection's default screen, read afresh. The display
// driver reads its own once this way and keeps it, so that laying out forms
// and sizing text share one reading.
platform::Dpi resolution(Display* connection);

// The GL visual a window of ours asks for: double-buffered RGBA with 8 bits a
// colour and a 24-bit depth buffer. Empty where GLX offers none.
std::optional<XVisualInfo> gl_window_visual(Display* display, int screen);

}  // namespace velmarin::x11
