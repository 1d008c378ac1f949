#include "x11_error_trap.h"

#include <cstdio>

namespace velmarin::x11 {
namespace {

// The innermost trap; the handler writes into it. One thread, so a plain
// pointer does.
ErrorTrap* current_trap = nullptr;

}  // namespace

ErrorTrap::ErrorTrap(Display* display) : display_(display), outer_(current_trap) {
    // Errors of earlier requests belong to whoever made them, not to us.
    XSync(display_, False);
    previous_handler_ = XSetErrorHandler(&ErrorTrap::on_error);
    current_trap = this;
}

ErrorTrap::~ErrorTrap() {
    XSync(display_, False);
    current_trap = outer_;
    XSetErrorHandler(previous_handler_);
}

bool ErrorTrap::failed() {
    XSync(display_, False);
    return error_code_ != 0;
}

int ErrorTrap::on_error(Display* display, XErrorEvent* error) {
    if (!current_trap) return report_stray_error(display, error);
    if (current_trap->error_code_ == 0) current_trap->error_code_ = error->error_code;
    return 0;
}

int report_stray_error([[maybe_unused]] Display* display, [[maybe_unused]] XErrorEvent* error) {
#ifndef NDEBUG
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "velmarin x11: X error \"%s\" on request %d.%d for resource 0x%lx\n", text,
                 error->request_code, error->minor_code, error->resourceid);
#endif
    return 0;
}

}  // namespace velmarin::x11
