#include "velmarin/platform/dialog.h"

#include <utility>

#include "velmarin/platform/error.h"

namespace velmarin::platform {

namespace {

std::unique_ptr<DialogDriver>& installed_dialog_driver() {
    static std::unique_ptr<DialogDriver> driver;
    return driver;
}

}  // namespace

void install_dialog_driver(std::unique_ptr<DialogDriver> driver) {
    installed_dialog_driver() = std::move(driver);
}

DialogDriver& dialog_driver() {
    auto& driver = installed_dialog_driver();
    if (!driver) {
        throw RuntimeError(ErrorNumber::unsupported, "no dialog driver is installed");
    }
    return *driver;
}

}  // namespace velmarin::platform
