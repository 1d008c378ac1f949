// Catches the X errors of a stretch of requests, so that a request on a
// window that another program has destroyed gives a failure, not a crashed
// program: install a handler, make the calls, sync, read the error, restore.
#pragma once

#include <X11/Xlib.h>

namespace velmarin::x11 {

class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has answered every request made so far and
    // tells whether any of them failed since the trap was set.
    bool failed();

  private:
    static int on_error(Display* display, XErrorEvent* error);

    Display* display_;
    XErrorHandler previous_handler_;
    ErrorTrap* outer_;
    int error_code_ = 0;
};

// The handler for errors outside any trap: they are faults of ours, and are
// reported (in debug builds) rather than ending the program.
int report_stray_error(Display* display, XErrorEvent* error);

}  // namespace velmarin::x11
