/*
 * Keeps one paint driver for the whole program: install_paint_driver replaces it, and paint_driver
 * returns it or raises an unsupported error while none is installed.
 */
#include "velmarin/platform/paint.h"

#include <utility>

#include "velmarin/platform/error.h"

namespace velmarin::platform {

namespace {

std::unique_ptr<PaintDriver>& installed_paint_driver() {
    static std::unique_ptr<PaintDriver> driver;
    return driver;
}

}  // namespace

void install_paint_driver(std::unique_ptr<PaintDriver> driver) {
    // The previous driver is destroyed here, so references taken from paint_driver earlier no
    // longer hold.
    installed_paint_driver() = std::move(driver);
}

PaintDriver& paint_driver() {
    auto& driver = installed_paint_driver();
    if (!driver) {
        throw RuntimeError(ErrorNumber::unsupported, "no paint driver is installed");
    }
    return *driver;
}

}  // namespace velmarin::platform
