// The GL driver of the X11 display: pixel formats are the GLX visuals of the
// window's screen, contexts are GLX contexts. An X window's visual is fixed
// when it is created, so a window only takes a format that is its own visual
// or renders exactly like it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "velmarin/platform/gl_driver.h"

// Xlib's own declaration of the display, repeated so that this header does not
// bring Xlib's macros (None, Bool, Status...) into every file that includes it.
typedef struct _XDisplay Display;

namespace velmarin::x11 {

class X11Display;

class X11GlDriver : public platform::GlDriver {
  public:
    // On the display driver's connection: a swap on one of its windows trusts
    // what its events tell of the window instead of asking the server. The
    // display driver must outlive this one.
    explicit X11GlDriver(X11Display& display);
    // On a connection of the caller's that no display driver owns; it must
    // outlive the driver.
    explicit X11GlDriver(Display* connection);
    ~X11GlDriver() override;
    X11GlDriver(const X11GlDriver&) = delete;
    X11GlDriver& operator=(const X11GlDriver&) = delete;

    // A window's formats: the usable GLX visuals of its screen, its own first.
    std::vector<platform::PixelFormatDescription> pixel_formats(HWND window) override;
    std::optional<platform::PixelFormatDescription> pixel_format(HWND window, int format) override;
    bool bind_format(HWND window, int format) override;
    std::uint32_t create_context(HWND window, int format) override;
    bool make_current(HWND window, std::uint32_t context) override;
    bool swap_buffers(HWND window) override;
    bool gl_current() override;

  private:
    struct Config;
    struct Screen;

    Screen& screen(int number);
    bool usable(Config& config);
    const platform::PixelFormatDescription& description(Config& config);
    Config* format_at(int screen, unsigned long own_visual, int format);
    platform::PixelFormatDescription format_description(Config& config, unsigned long own_visual);
    const Config* drawing_config(int screen, unsigned long window_visual, int format);

    Display* display_;
    X11Display* display_driver_ = nullptr;  // none on a connection of the caller's
    std::map<int, Screen> screens_;
    std::map<std::uint32_t, void*> contexts_;  // GLXContext by handle
    std::uint32_t next_context_ = 1;
};

}  // namespace velmarin::x11
