#include <memory>

#include "velmarin/platform/dialog.h"
#include "velmarin/platform/display_driver.h"
#include "velmarin/platform/drivers.h"
#include "velmarin/platform/gl_driver.h"
#include "velmarin/platform/paint.h"
#include "velmarin/x11/display.h"
#include "velmarin/x11/install.h"
#include "velmarin/x11/x11_dialog.h"
#include "velmarin/x11/x11_gl.h"
#include "velmarin/x11/x11_paint.h"

namespace velmarin::x11 {

void install_drivers(const char* name) {
    if (platform::has_display_driver()) uninstall_drivers();
    platform::install_display_driver(open_display(name));
    Display* connection = display();
    platform::install_paint_driver(std::make_unique<X11PaintDriver>(connection));
    platform::install_dialog_driver(std::make_unique<X11DialogDriver>(connection));
    platform::install_gl_driver(std::make_unique<X11GlDriver>(connection));
}

void uninstall_drivers() {
    platform::uninstall_drivers();
}

}  // namespace velmarin::x11
