/*
 * Stands in for the modal dialog driver and answers dialogs from a script. Every dialog asked for
 * is kept in shown_, and the answers queued in answers_ are handed out in order, one per dialog.
 * When the queue is empty, the answer is button 0 with an empty string for each field.
 */
#include "velmarin/headless/headless_dialog.h"

#include <stdexcept>

#include "velmarin/platform/termination.h"

namespace velmarin::headless {

using platform::DialogResult;
using platform::DialogSpec;

DialogResult HeadlessDialogDriver::run_modal(const DialogSpec& spec) {
    if (spec.buttons.empty()) {
        throw std::invalid_argument("a dialog needs at least one button");
    }
    // The dialog is recorded before any checks run, so even a dialog whose scripted answer is
    // refused appears in shown_.
    shown_.push_back(spec);
    // A program asked to end: closed at once, the script left as it is.
    if (platform::termination_requested()) return platform::closed_answer(spec);
    if (answers_.empty()) {
        return DialogResult{0, std::vector<std::string>(spec.fields.size())};
    }
    DialogResult answer = std::move(answers_.front());
    answers_.pop_front();
    // A queued answer must name an existing button and carry exactly one value per field. A
    // mismatch throws after the answer has already left the queue.
    if (answer.button < 0 || static_cast<std::size_t>(answer.button) >= spec.buttons.size() ||
        answer.values.size() != spec.fields.size()) {
        throw std::invalid_argument("the scripted answer does not fit the dialog \"" + spec.title +
                                    "\"");
    }
    return answer;
}

}  // namespace velmarin::headless
