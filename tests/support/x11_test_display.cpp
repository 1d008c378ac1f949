/*
 * Drives a real X server for the tests. TestDisplay owns the connection from XOpenDisplay and
 * closes it when destroyed. It makes mapped windows whose background colour is packed into a pixel
 * using the default visual's masks. Snapshots read an area with XGetImage and unpack each pixel
 * into 8-bit channels with the same masks, so a colour written and then read back keeps the bits
 * the visual stores. The key helpers send press and release events through XTest, holding Shift or
 * Control around the key.
 */
#include "x11_test_display.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <bit>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace velmarin::test {

using platform::Rgb;

// XOpenDisplay(nullptr) follows the DISPLAY variable; a null result means no server, and the
// constructor throws rather than keep a null connection.
TestDisplay::TestDisplay() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) {
        throw std::runtime_error("no X display; run the test under scripts/with-xvfb.sh");
    }
}

TestDisplay::~TestDisplay() {
    XCloseDisplay(display_);
}

namespace {

// Scales an 8-bit value down to the mask's width and shifts it to the mask's lowest bit; with mask
// 0xFF0000 (8 bits from bit 16), the value 200 becomes 200 << 16.
unsigned long channel_pixel(std::uint8_t value, unsigned long mask) {
    return (static_cast<unsigned long>(value) >> (8 - std::popcount(mask)))
           << std::countr_zero(mask);
}

// Undoes channel_pixel and widens back to 8 bits with zero low bits; through a 5-bit mask, 205 is
// stored as 25 and reads back as 25 << 3 = 200.
std::uint8_t channel_value(unsigned long pixel, unsigned long mask) {
    const unsigned long bits = (pixel & mask) >> std::countr_zero(mask);
    return static_cast<std::uint8_t>(bits << (8 - std::popcount(mask)));
}

}  // namespace

Window TestDisplay::create_window(int x, int y, int width, int height, Rgb background) {
    Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    const unsigned long pixel = channel_pixel(background.r, visual->red_mask) |
                                channel_pixel(background.g, visual->green_mask) |
                                channel_pixel(background.b, visual->blue_mask);
    const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y,
                                              static_cast<unsigned>(width),
                                              static_cast<unsigned>(height), 0, 0, pixel);
    // Selecting StructureNotify before mapping makes sure MapNotify is delivered; the loop passes
    // over other structure events until it arrives, so the window is viewable when returned.
    XSelectInput(display_, window, StructureNotifyMask);
    XMapRaised(display_, window);
    XEvent event;
    do {
        XWindowEvent(display_, window, StructureNotifyMask, &event);
    } while (event.type != MapNotify);
    return window;
}

// Uses this snapshot's coordinates for both; at() does no bounds check, so both snapshots must
// cover the area.
bool Snapshot::same_area(const Snapshot& other, int x, int y, int w, int h) const {
    for (int row = y; row < y + h; ++row) {
        for (int column = x; column < x + w; ++column) {
            if (!(at(column, row) == other.at(column, row))) {
                return false;
            }
        }
    }
    return true;
}

// Writes a P6 header of width, height and 255, then three bytes per pixel in the row-by-row order
// in which pixels holds them.
void Snapshot::keep_if_asked(const std::string& name) const {
    const char* folder = std::getenv("VELMARIN_SCREENSHOT_DIR");
    if (folder == nullptr) return;
    std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    for (const Rgb& p : pixels) {
        out.put(static_cast<char>(p.r)).put(static_cast<char>(p.g)).put(static_cast<char>(p.b));
    }
}

// Takes the window's current size, then reads it whole through the area version.
Snapshot snapshot(Display* display, Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    return snapshot(display, window, 0, 0, attributes.width, attributes.height);
}

Snapshot snapshot(Display* display, Window window, int x, int y, int width, int height) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    // ZPixmap with AllPlanes gives whole pixel values, which XGetPixel returns and channel_value
    // splits into channels.
    XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        throw std::runtime_error("XGetImage failed");
    }
    // Pixels are pushed row by row, so at(x, y) finds them at y * width + x.
    Snapshot shot{width, height, {}};
    shot.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const Visual* visual = attributes.visual;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned long value = XGetPixel(image, column, row);
            shot.pixels.push_back(Rgb{channel_value(value, visual->red_mask),
                                      channel_value(value, visual->green_mask),
                                      channel_value(value, visual->blue_mask)});
        }
    }
    // The XImage is freed here because the Snapshot holds its own copies of the colours.
    XDestroyImage(image);
    return shot;
}

// A one-pixel snapshot whose only entry is at (0, 0).
Rgb pixel(Display* display, Window window, int x, int y) {
    return snapshot(display, window, x, y, 1, 1).at(0, 0);
}

void tap_keycode(Display* display, unsigned keycode, bool shift, bool control) {
    // The modifiers are pressed before the key and released after it in reverse order, so the key
    // event sees them held.
    const unsigned shift_code = XKeysymToKeycode(display, XK_Shift_L);
    const unsigned control_code = XKeysymToKeycode(display, XK_Control_L);
    if (shift) {
        XTestFakeKeyEvent(display, shift_code, True, 0);
    }
    if (control) {
        XTestFakeKeyEvent(display, control_code, True, 0);
    }
    XTestFakeKeyEvent(display, keycode, True, 0);
    XTestFakeKeyEvent(display, keycode, False, 0);
    if (control) {
        XTestFakeKeyEvent(display, control_code, False, 0);
    }
    if (shift) {
        XTestFakeKeyEvent(display, shift_code, False, 0);
    }
}

void tap(Display* display, unsigned long keysym, bool shift, bool control) {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    // A keycode of 0 means no key in the current map produces this keysym.
    if (code == 0) {
        throw std::runtime_error("no key gives keysym " + std::to_string(keysym));
    }
    // A keysym on the shifted level of its key needs Shift.
    shift = shift || XkbKeycodeToKeysym(display, code, 0, 0) != keysym;
    // For 'A', the key's first level gives 'a', so Shift is added; for 'a' it is not.
    tap_keycode(display, code, shift, control);
}

void type_ascii(Display* display, std::string_view text) {
    for (const char c : text) {
        // Printable ASCII characters have keysyms equal to their codes; the unsigned char cast
        // keeps the value from going negative.
        tap(display, static_cast<unsigned char>(c));
    }
}

}  // namespace velmarin::test
