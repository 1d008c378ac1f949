// The test's private X server: a connection, plain windows, pixels read back
// and keys typed through XTest.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "velmarin/platform/paint.h"

namespace velmarin::test {

class TestDisplay {
  public:
    TestDisplay();
    ~TestDisplay();
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    Display* get() const { return display_; }
    // A mapped top-level window with a plain background.
    Window create_window(int x, int y, int width, int height, platform::Rgb background);

  private:
    Display* display_;
};

struct Snapshot {
    int width = 0;
    int height = 0;
    std::vector<platform::Rgb> pixels;

    platform::Rgb at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    // Compares a part of two snapshots.
    bool same_area(const Snapshot& other, int x, int y, int width, int height) const;
    // For a person to look at: writes <name>.ppm (binary PPM) into the folder
    // that VELMARIN_SCREENSHOT_DIR names; without that variable, nothing.
    void keep_if_asked(const std::string& name) const;
};

// The whole window, or the part of it at (x, y) of the given size.
Snapshot snapshot(Display* display, Window window);
Snapshot snapshot(Display* display, Window window, int x, int y, int width, int height);
// The colour the X server shows at (x, y) of the window.
platform::Rgb pixel(Display* display, Window window, int x, int y);

// One key press and release; with `shift` the Shift key is held, with
// `control` the Control key.
void tap_keycode(Display* display, unsigned keycode, bool shift = false, bool control = false);
void tap(Display* display, unsigned long keysym, bool shift = false, bool control = false);
// Printable ASCII, with Shift for the characters that need it.
void type_ascii(Display* display, std::string_view text);

}  // namespace velmarin::test
