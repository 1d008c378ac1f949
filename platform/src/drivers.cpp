#include "velmarin/platform/drivers.h"

#include "velmarin/platform/dialog.h"
#include "velmarin/platform/display_driver.h"
#include "velmarin/platform/gl_driver.h"
#include "velmarin/platform/paint.h"

namespace velmarin::platform {

void uninstall_drivers() {
    install_gl_driver(nullptr);
    install_dialog_driver(nullptr);
    install_paint_driver(nullptr);
    install_display_driver(nullptr);
}

}  // namespace velmarin::platform
