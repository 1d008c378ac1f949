/*
 * Draws filled rectangles, lines, RGB images and Xft text on X windows, and measures text and
 * reports the font a spec resolves to. Each drawing call opens an ErrorTrap, reads the window's
 * attributes into a Target, clips to the window's size and draws with a GC cached per root and
 * depth. A window that is gone or input-only makes the call a silent no-op, since the trap
 * swallows the resulting X error and syncs on leaving. Fonts come from a FontCache the driver
 * owns. The GCs live until the driver is destroyed.
 */
#include "velmarin/x11/x11_paint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "velmarin/platform/error.h"
#include "velmarin/x11/display.h"
#include "x11_surface.h"

namespace velmarin::x11 {

using platform::FontSpec;
using platform::Rgb;
using platform::TextExtent;

// The window's attributes, read afresh on each call. Width and height bound the clipping, and
// layout turns an Rgb into a pixel of the window's visual.
struct X11PaintDriver::Target {
    Window window;
    Window root;
    Visual* visual;
    Colormap colormap;
    int depth;
    int width;
    int height;
    surface::PixelLayout layout;
};

namespace {

// The protocol carries coordinates in 16 bits; within this range they pass as they are.
constexpr long coordinate_limit = 30000;

// Both coordinates strictly within ±30000. Points outside this range are clipped in draw_line
// before they reach the server.
bool fits_protocol(POINT p) {
    return p.x > -coordinate_limit && p.x < coordinate_limit && p.y > -coordinate_limit &&
           p.y < coordinate_limit;
}

// Cuts the segment to the box (Liang and Barsky); false when nothing of it is inside.
bool clip_segment(double& x0, double& y0, double& x1, double& y1, double right, double bottom) {
    // The segment is x0 + t*dx, y0 + t*dy for t in [0, 1]. Each of the four edges of the box x in
    // [-1, right], y in [-1, bottom] raises the entering t or lowers the leaving t. From (-100000,
    // 5) to (100, 5) with right 640, the left edge gives t = 99999/100100, so x starts at -1.
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 + 1, right - x0, y0 + 1, bottom - y0};
    double enter = 0;
    double leave = 1;
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge: wholly outside when q is negative, otherwise the
        // edge cannot cut it.
        if (p[i] == 0) {
            if (q[i] < 0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            enter = std::max(enter, t);
        } else {
            leave = std::min(leave, t);
        }
    }
    // The segment enters after it has left, so it misses the box.
    if (enter > leave) {
        return false;
    }
    // The start is kept aside because x1 and y1 are still computed from the original x0 and y0.
    const double x_start = x0 + enter * dx;
    const double y_start = y0 + enter * dy;
    x1 = x0 + leave * dx;
    y1 = y0 + leave * dy;
    x0 = x_start;
    y0 = y_start;
    return true;
}

}  // namespace

X11PaintDriver::X11PaintDriver(X11Display& display)
    : X11PaintDriver(display.connection(), display.dpi().y) {}

X11PaintDriver::X11PaintDriver(Display* connection)
    : X11PaintDriver(connection, resolution(connection).y) {}

// The font cache works at the given vertical dpi, on the display's default screen. The other two
// constructors take the dpi from the X11Display or from resolution().
X11PaintDriver::X11PaintDriver(Display* connection, double dpi)
    : display_(connection),
      fonts_(std::make_unique<surface::FontCache>(connection, DefaultScreen(connection), dpi)) {}

// Fonts are closed by the FontCache's own destructor.
X11PaintDriver::~X11PaintDriver() {
    for (auto& [key, gc] : gcs_) {
        XFreeGC(display_, gc);
    }
}

// Returns nothing for None, for a window whose attributes cannot be read (the caller's trap
// absorbs the BadWindow error), and for an InputOnly window, which cannot be drawn on. It throws
// instead when the visual has no pixel layout, that is, one that is not TrueColor or DirectColor.
std::optional<X11PaintDriver::Target> X11PaintDriver::target(HWND handle) {
    const Window window = handle;
    XWindowAttributes attributes{};
    if (window == None || XGetWindowAttributes(display_, window, &attributes) == 0 ||
        attributes.c_class == InputOnly) {
        return std::nullopt;
    }
    const auto layout = surface::PixelLayout::of(attributes.visual, attributes.depth);
    if (!layout) {
        throw RuntimeError(ErrorNumber::unsupported,
                           "painting needs a TrueColor window; this one uses a colour map");
    }
    return Target{window,           attributes.root,  attributes.visual, attributes.colormap,
                  attributes.depth, attributes.width, attributes.height, *layout};
}

// The cache is keyed by root and depth because an X GC serves any drawable of the same root and
// depth. A failed creation returns None and is not cached, so the next call tries again.
GC X11PaintDriver::gc_for(const Target& target) {
    const auto key = std::make_pair(target.root, target.depth);
    if (const auto found = gcs_.find(key); found != gcs_.end()) {
        return found->second;
    }
    // Made on a pixmap of our own, so that a window vanishing now cannot spoil the cached GC.
    ErrorTrap trap(display_);
    // This nested trap syncs on entry, so errors of the caller's earlier requests go to the
    // caller's trap, and failed() below sees only these three requests. The GC stays bound only to
    // the pixmap's root and depth, so freeing the pixmap at once leaves it usable.
    const Pixmap pixmap =
        XCreatePixmap(display_, target.root, 1, 1, static_cast<unsigned>(target.depth));
    GC gc = XCreateGC(display_, pixmap, 0, nullptr);
    XFreePixmap(display_, pixmap);
    if (trap.failed()) {
        XFreeGC(display_, gc);
        return None;
    }
    gcs_.emplace(key, gc);
    return gc;
}

// The RECT's right and bottom are exclusive. It is clipped to the window in long arithmetic: {-10,
// 5, 50, 20} on a 40 by 30 window fills 40 by 15 pixels from (0, 5). A rect that clips to nothing
// draws nothing.
void X11PaintDriver::fill_rect(HWND window, RECT rect, Rgb colour) {
    ErrorTrap trap(display_);
    const auto target = this->target(window);
    if (!target) {
        return;
    }
    const long left = std::max<long>(rect.left, 0);
    const long top = std::max<long>(rect.top, 0);
    const long right = std::min<long>(rect.right, target->width);
    const long bottom = std::min<long>(rect.bottom, target->height);
    GC gc = gc_for(*target);
    if (left >= right || top >= bottom || gc == None) {
        return;
    }
    XSetForeground(display_, gc, target->layout.pixel(colour));
    XFillRectangle(display_, target->window, gc, static_cast<int>(left), static_cast<int>(top),
                   static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top));
}

void X11PaintDriver::draw_line(HWND window, POINT from, POINT to, Rgb colour) {
    ErrorTrap trap(display_);
    const auto target = this->target(window);
    if (!target) {
        return;
    }
    GC gc = gc_for(*target);
    if (gc == None) {
        return;
    }
    // Points inside the range go to the server unclipped, and it clips them. Farther ones are cut
    // to the box one pixel wider than the window on the top and left, then rounded.
    if (!fits_protocol(from) || !fits_protocol(to)) {
        double x0 = from.x, y0 = from.y, x1 = to.x, y1 = to.y;
        if (!clip_segment(x0, y0, x1, y1, target->width, target->height)) {
            return;
        }
        from = POINT{static_cast<LONG>(std::lround(x0)), static_cast<LONG>(std::lround(y0))};
        to = POINT{static_cast<LONG>(std::lround(x1)), static_cast<LONG>(std::lround(y1))};
    }
    XSetForeground(display_, gc, target->layout.pixel(colour));
    // A thin line with butt caps includes both end points.
    XDrawLine(display_, target->window, gc, from.x, from.y, to.x, to.y);
}

// rgb holds rows of three bytes per pixel, stride bytes apart. The argument checks come before the
// window lookup, so bad pixels throw even for a window that has gone, while an empty size returns
// before any check.
void X11PaintDriver::put_image(HWND window, int x, int y, int width, int height,
                               const std::uint8_t* rgb, int stride) {
    if (width <= 0 || height <= 0) {
        return;
    }
    if (rgb == nullptr || stride < width * 3) {
        throw std::invalid_argument("put_image: no pixels, or rows shorter than the width");
    }
    ErrorTrap trap(display_);
    const auto target = this->target(window);
    if (!target) {
        return;
    }
    // 64-bit sums keep x + width from overflowing before clipping.
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + width, target->width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + height, target->height);
    GC gc = gc_for(*target);
    if (left >= right || top >= bottom || gc == None) {
        return;
    }
    // Skips the rows and columns clipped off the top and left: with x = -5, y = -2 and stride 300,
    // drawing starts at rgb + 2*300 + 5*3, that is byte 615.
    const std::uint8_t* first = rgb + (top - y) * stride + (left - x) * 3;
    surface::put_rgb(display_, target->window, gc, target->visual, target->depth, target->layout,
                     static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                     static_cast<int>(bottom - top), first, stride);
}

// The font is opened and the text decoded before the trap, so a font that cannot be opened throws
// even when the window has gone. y is the top of the text, since draw_string adds the ascent.
void X11PaintDriver::draw_text(HWND window, int x, int y, std::string_view utf8,
                               const FontSpec& font, Rgb colour) {
    XftFont* face = fonts_->open(font);
    const auto text = surface::decode_utf8(utf8);
    ErrorTrap trap(display_);
    const auto target = this->target(window);
    if (!target || text.empty()) {
        return;
    }
    XftDraw* draw = XftDrawCreate(display_, target->window, target->visual, target->colormap);
    if (draw == nullptr) {
        return;
    }
    surface::draw_string(display_, draw, target->visual, target->colormap, face, x, y, text,
                         colour);
    XftDrawDestroy(draw);
}

// Needs no window. The width is the string's advance and the height is the font's ascent plus
// descent.
TextExtent X11PaintDriver::measure_text(std::string_view utf8, const FontSpec& font) {
    return surface::text_extent(display_, fonts_->open(font), surface::decode_utf8(utf8));
}

void X11PaintDriver::flush() {
    XFlush(display_);
}

// Reads the pixel size, weight and slant of the font fontconfig actually matched, not of the spec
// asked for.
X11PaintDriver::ResolvedFont X11PaintDriver::resolved_font(const FontSpec& font) {
    const XftFont* face = fonts_->open(font);
    ResolvedFont resolved{surface::family_of(face)};
    FcPatternGetDouble(face->pattern, FC_PIXEL_SIZE, 0, &resolved.pixel_size);
    FcPatternGetInteger(face->pattern, FC_WEIGHT, 0, &resolved.weight);
    FcPatternGetInteger(face->pattern, FC_SLANT, 0, &resolved.slant);
    return resolved;
}

}  // namespace velmarin::x11
