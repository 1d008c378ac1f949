#include "velmarin/platform/drivers.h"

#include <utility>

#include "driver_slot.h"
#include "velmarin/platform/dialog.h"
#include "velmarin/platform/display_driver.h"
#include "velmarin/platform/gl_driver.h"
#include "velmarin/platform/paint.h"

namespace velmarin::platform {

namespace {

// The drivers that keep nothing of the system's beside them. The display and
// GL drivers live in the state of user32 and gdi32, which goes with them.
struct Slots {
    DriverSlot<DialogDriver> dialog{"no dialog driver is installed"};
    DriverSlot<PaintDriver> paint{"no paint driver is installed"};
};

Slots& slots() {
    static Slots installed;
    return installed;
}

}  // namespace

void install_dialog_driver(std::unique_ptr<DialogDriver> driver) {
    slots().dialog.install(std::move(driver));
}

void install_paint_driver(std::unique_ptr<PaintDriver> driver) {
    slots().paint.install(std::move(driver));
}

DialogDriver& dialog_driver() {
    return slots().dialog.get();
}

PaintDriver& paint_driver() {
    return slots().paint.get();
}

void uninstall_drivers() {
    install_gl_driver(nullptr);
    install_dialog_driver(nullptr);
    install_paint_driver(nullptr);
    install_display_driver(nullptr);
}

}  // namespace velmarin::platform
