// Modal dialogs as small X windows of their own: caption, text, an optional
// stop icon, text fields and buttons. The dialog reads only its own window's
// events; everything else stays queued for the program's message loop.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velmarin/platform/dialog.h"

namespace velmarin::x11 {

class X11Display;

namespace surface {
class FontCache;
}

class X11DialogDriver : public platform::DialogDriver {
  public:
    // On the display driver's connection, scaled by the resolution the
    // display driver read. The display driver must outlive this one.
    explicit X11DialogDriver(X11Display& display);
    // On a connection of the caller's that no display driver owns; it must
    // outlive the driver.
    explicit X11DialogDriver(Display* connection);
    ~X11DialogDriver() override;
    X11DialogDriver(const X11DialogDriver&) = delete;
    X11DialogDriver& operator=(const X11DialogDriver&) = delete;

    // Raises std::invalid_argument for a dialog without buttons.
    platform::DialogResult run_modal(const platform::DialogSpec& spec) override;

    // A dialog on the screen, in its window's pixels.
    struct Shown {
        Window window = None;
        std::vector<XRectangle> buttons;
        std::vector<XRectangle> fields;  // the entry boxes
        std::string notice;              // the line below the boxes; empty for none
    };
    // Called whenever a mapped dialog, which has taken the keyboard focus,
    // has dealt with every event that reached it and is about to wait for
    // more: the way for a test to look at it and type into it step by step.
    void set_idle_hook(std::function<void(const Shown&)> hook) { idle_hook_ = std::move(hook); }

  private:
    X11DialogDriver(Display* connection, double dpi);

    Display* display_;
    std::unique_ptr<surface::FontCache> fonts_;
    std::function<void(const Shown&)> idle_hook_;
};

}  // namespace velmarin::x11
