// Pieces the X11 painting and dialog drivers share: the pixel layout of a
// TrueColor visual, RGB rows put into a drawable, UTF-8 decoding and the
// cache of opened Xft fonts. Calls on windows that may vanish run inside the
// shared ErrorTrap of x11_error_trap.h.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "velmarin/platform/paint.h"
#include "x11_error_trap.h"

namespace velmarin::x11::surface {

// Where the red, green and blue bits of a TrueColor or DirectColor visual lie.
class PixelLayout {
  public:
    // Empty for a visual whose pixels are colour-map indices.
    static std::optional<PixelLayout> of(const Visual* visual, int depth);
    unsigned long pixel(platform::Rgb colour) const;

  private:
    struct Channel {
        int shift = 0;
        int bits = 0;
    };
    Channel red_, green_, blue_;
    unsigned long opaque_ = 0;  // bits of the depth no colour uses (alpha): all set
};

// Puts `width` x `height` RGB pixels (rows top first, `stride` bytes apart)
// at (x, y) of the drawable. The caller has clipped the rectangle.
void put_rgb(Display* display, Drawable drawable, GC gc, Visual* visual, int depth,
             const PixelLayout& layout, int x, int y, int width, int height,
             const std::uint8_t* rgb, int stride);

// Invalid sequences become U+FFFD, so that a bad byte never cuts the text short.
std::vector<FcChar32> decode_utf8(std::string_view utf8);
void append_utf8(std::string& out, char32_t code_point);

// Opens each font once. Families the system names by their Windows names
// resolve to installed faces with the same metrics.
class FontCache {
  public:
    // dpi: the screen's vertical resolution, which turns points into pixels.
    FontCache(Display* display, int screen, double dpi);
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // Never null; a RuntimeError when not even a default face can be opened.
    XftFont* open(const platform::FontSpec& font);
    double dpi() const { return dpi_; }

  private:
    using Key = std::tuple<std::string, double, bool, bool>;
    Display* display_;
    int screen_;
    double dpi_;
    std::map<Key, XftFont*> fonts_;
};

// The family of an opened face, as fontconfig names it.
std::string family_of(const XftFont* font);

platform::TextExtent text_extent(Display* display, XftFont* font,
                                 const std::vector<FcChar32>& text);

// Draws the text with the top-left corner of its line box at (x, y).
void draw_string(Display* display, XftDraw* draw, Visual* visual, Colormap colormap, XftFont* font,
                 int x, int y, const std::vector<FcChar32>& text, platform::Rgb colour);

}  // namespace velmarin::x11::surface
