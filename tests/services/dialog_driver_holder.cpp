/*
 * Holds one dialog driver in a function-local static; installing replaces it (nullptr empties it),
 * and dialog_driver throws unsupported while none is installed.
 */
#include <utility>

#include "velmarin/platform/dialog.h"
#include "velmarin/platform/error.h"

namespace velmarin::platform {

namespace {
std::unique_ptr<DialogDriver>& installed() {
    static std::unique_ptr<DialogDriver> driver;
    return driver;
}
}  // namespace

void install_dialog_driver(std::unique_ptr<DialogDriver> driver) {
    installed() = std::move(driver);
}

DialogDriver& dialog_driver() {
    if (!installed()) throw RuntimeError(ErrorNumber::unsupported, "no dialog driver is installed");
    return *installed();
}

}  // namespace velmarin::platform
