// Records the messages that reach window procedures, each marked sent (a
// direct call) or posted (taken from the queue and dispatched), and compares
// a record with an expected sequence given as a table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "velmarin/platform/user32.h"

namespace user32_test {

enum class Via { sent, posted };

struct Seen {
    HWND window;
    UINT message;
    Via via;
    WPARAM wParam;
    LPARAM lParam;
};

// One expected message; an empty field matches anything.
struct Msg {
    UINT message;
    Via via;
    std::optional<WPARAM> wParam = {};
    std::optional<LPARAM> lParam = {};
    HWND window = 0;  // 0: any window
};

inline constexpr Via sent = Via::sent;
inline constexpr Via posted = Via::posted;

// The log every recording procedure writes to.
std::vector<Seen>& log();

// A window procedure that records every message and hands it to
// DefWindowProcA.
LRESULT record_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
inline constexpr WNDPROC recording_proc = &record_message;

// Takes every ready message from the queue and dispatches it; returns how
// many it dispatched.
int pump();

// A readable description of a message, for failure reports.
std::string describe(const Seen& seen);

// Adds a test failure, showing both sequences, when seen does not match
// expected message for message. Messages listed in ignore are left out of
// seen first.
void expect_sequence(const std::vector<Seen>& seen, const std::vector<Msg>& expected,
                     const std::string& context, const std::vector<UINT>& ignore = {});

}  // namespace user32_test
