// A dialog driver that shows nothing: it records each dialog and answers from
// a script that the test fills, or with the first button when the script is
// empty; while a termination signal is pending, with the last button, as a
// close would.
#pragma once

#include <deque>
#include <vector>

#include "velmarin/platform/dialog.h"

namespace velmarin::headless {

class HeadlessDialogDriver : public platform::DialogDriver {
  public:
    // Raises std::invalid_argument for a dialog without buttons, and for a
    // scripted answer that does not fit the dialog it answers.
    platform::DialogResult run_modal(const platform::DialogSpec& spec) override;

    void push_answer(platform::DialogResult answer) { answers_.push_back(std::move(answer)); }
    const std::vector<platform::DialogSpec>& shown() const { return shown_; }
    // Answers not yet used.
    std::size_t pending_answers() const { return answers_.size(); }
    void clear() {
        shown_.clear();
        answers_.clear();
    }

  private:
    std::vector<platform::DialogSpec> shown_;
    std::deque<platform::DialogResult> answers_;
};

}  // namespace velmarin::headless
