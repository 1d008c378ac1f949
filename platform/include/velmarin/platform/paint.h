// Drawing on a window's surface, for the forms run time: back colours, the
// sunken border of a picture box, a picture's pixels and a label's text.
// Coordinates are pixels in the window's client area; everything is clipped
// to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "velmarin/platform/wintypes.h"

namespace velmarin::platform {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct FontSpec {
    std::string name =
        "MS Sans Serif";  // a family name; the driver resolves it to an installed face
    double size_points = 8.25;
    bool bold = false;
    bool italic = false;
    int charset = 0;  // the Windows character set number; text itself is always UTF-8
};

struct TextExtent {
    int width = 0;
    int height = 0;  // line height: ascent plus descent
};

class PaintDriver {
  public:
    virtual ~PaintDriver() = default;
    virtual void fill_rect(HWND window, RECT rect, Rgb colour) = 0;
    virtual void draw_line(HWND window, POINT from, POINT to, Rgb colour) = 0;  // both ends drawn
    // rgb: rows top first, three bytes a pixel in the order red, green, blue.
    virtual void put_image(HWND window, int x, int y, int width, int height,
                           const std::uint8_t* rgb, int stride) = 0;
    // (x, y) is the top-left corner of the text's line box.
    virtual void draw_text(HWND window, int x, int y, std::string_view utf8, const FontSpec& font,
                           Rgb colour) = 0;
    virtual TextExtent measure_text(std::string_view utf8, const FontSpec& font) = 0;
    // Makes what was drawn visible (the X11 driver flushes its connection).
    virtual void flush() = 0;
};

void install_paint_driver(std::unique_ptr<PaintDriver> driver);
// The installed driver; a RuntimeError when none is installed.
PaintDriver& paint_driver();

}  // namespace velmarin::platform
