/*
 * Answers a dialog with its last button (0 when it has none) and an empty string per field.
 */
#include "velmarin/platform/dialog.h"

namespace velmarin::platform {

DialogResult closed_answer(const DialogSpec& spec) {
    const int last = spec.buttons.empty() ? 0 : static_cast<int>(spec.buttons.size()) - 1;
    return DialogResult{last, std::vector<std::string>(spec.fields.size())};
}

}  // namespace velmarin::platform
