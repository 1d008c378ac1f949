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

DialogResult closed_answer(const DialogSpec& spec) {
    const int last = spec.buttons.empty() ? 0 : static_cast<int>(spec.buttons.size()) - 1;
    return DialogResult{last, std::vector<std::string>(spec.fields.size())};
}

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
