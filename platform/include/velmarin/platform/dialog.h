// Modal dialogs: message boxes and the password provider's prompts. The X11
// driver draws a small window of its own and waits for the user; the headless
// driver records each dialog and answers from a script.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "velmarin/platform/wintypes.h"

namespace velmarin::platform {

enum class DialogIcon { none, critical };

// The most a text field takes, in bytes of UTF-8: the password provider takes
// passwords up to this length. A driver refuses what is typed beyond it and
// says so; it never cuts an answer short.
inline constexpr std::size_t kMaxFieldBytes = 511;

struct DialogField {
    std::string label;  // UTF-8
    bool masked = false;
};

struct DialogSpec {
    HWND owner = 0;     // 0 for none; may be a window of another program
    std::string title;  // UTF-8
    std::string text;   // UTF-8; '\n' breaks lines
    DialogIcon icon = DialogIcon::none;
    std::vector<DialogField> fields;   // text entries, in order
    std::vector<std::string> buttons;  // the first is the default (Enter); Esc or a close
                                       // request answers the last
};

struct DialogResult {
    int button = 0;                   // index into DialogSpec::buttons
    std::vector<std::string> values;  // one per field; callers wipe secrets after use
};

// What a dialog closed without an answer gives when it never showed (the
// program was asked to end): its last button and empty fields.
DialogResult closed_answer(const DialogSpec& spec);

class DialogDriver {
  public:
    virtual ~DialogDriver() = default;
    // Shows the dialog and returns when the user has answered it. Other
    // windows of the program get no input meanwhile. A termination signal
    // (termination.h) closes it as a close request would, and stays pending
    // for the program's loop; while one is pending no dialog shows.
    virtual DialogResult run_modal(const DialogSpec& spec) = 0;
};

void install_dialog_driver(std::unique_ptr<DialogDriver> driver);
// The installed driver; a RuntimeError when none is installed.
DialogDriver& dialog_driver();

}  // namespace velmarin::platform
