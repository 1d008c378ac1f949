// Painting on X windows: rectangles and lines with Xlib, pictures with
// XPutImage, text with Xft. A window handle is the X window id. Every call on
// a window runs inside an error trap: drawing on a window that has gone away
// does nothing.
#pragma once

#include <X11/Xlib.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "velmarin/platform/paint.h"

namespace velmarin::x11 {

class X11Display;

namespace surface {
class FontCache;
}

class X11PaintDriver : public platform::PaintDriver {
  public:
    // On the display driver's connection, sizing text by the resolution the
    // display driver read. The display driver must outlive this one.
    explicit X11PaintDriver(X11Display& display);
    // On a connection of the caller's that no display driver owns; it must
    // outlive the driver.
    explicit X11PaintDriver(Display* connection);
    ~X11PaintDriver() override;
    X11PaintDriver(const X11PaintDriver&) = delete;
    X11PaintDriver& operator=(const X11PaintDriver&) = delete;

    void fill_rect(HWND window, RECT rect, platform::Rgb colour) override;
    void draw_line(HWND window, POINT from, POINT to, platform::Rgb colour) override;
    void put_image(HWND window, int x, int y, int width, int height, const std::uint8_t* rgb,
                   int stride) override;
    void draw_text(HWND window, int x, int y, std::string_view utf8, const platform::FontSpec& font,
                   platform::Rgb colour) override;
    platform::TextExtent measure_text(std::string_view utf8,
                                      const platform::FontSpec& font) override;
    void flush() override;

    // The installed face a font resolves to, in fontconfig's terms (weight
    // and slant as FC_WEIGHT_* and FC_SLANT_* values).
    struct ResolvedFont {
        std::string family;
        double pixel_size = 0;
        int weight = 0;
        int slant = 0;
    };
    ResolvedFont resolved_font(const platform::FontSpec& font);

  private:
    X11PaintDriver(Display* connection, double dpi);

    struct Target;
    // The window's visual and size, read inside the caller's error trap; empty
    // for a window that is gone or cannot be drawn on.
    std::optional<Target> target(HWND window);
    // None when the GC cannot be made.
    GC gc_for(const Target& target);

    Display* display_;
    std::unique_ptr<surface::FontCache> fonts_;
    // By screen root and depth: a GC serves every drawable of its screen and depth.
    std::map<std::pair<Window, int>, GC> gcs_;
};

}  // namespace velmarin::x11
