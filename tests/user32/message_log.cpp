/*
 * Implements the recording procedure and the pump that together tell posted messages from sent
 * ones. pump points dispatching at the message it is dispatching. record_message marks a message
 * posted only when it matches that message field for field and arrives at nesting depth zero;
 * anything else counts as sent. Every record goes into one shared log. expect_sequence drops the
 * messages in the ignore list, then compares what is left in order with a table of Msg, where
 * unset fields and window 0 match anything. On a mismatch it reports both lists through describe.
 */
#include "message_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace user32_test {
namespace {

// The message taken from the queue that is being dispatched right now; a
// procedure call for anything else, or nested inside it, was sent.
const MSG* dispatching = nullptr;
// The number of record_message calls in progress. A message that arrives while one of them is
// inside DefWindowProcA is nested, so it was sent, even when it equals the message being
// dispatched.
int depth = 0;

std::string name_of(UINT message) {
    static const std::map<UINT, const char*> names = {
        {WM_DESTROY, "WM_DESTROY"},       {WM_SIZE, "WM_SIZE"},
        {WM_ACTIVATE, "WM_ACTIVATE"},     {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_KILLFOCUS, "WM_KILLFOCUS"},   {WM_PAINT, "WM_PAINT"},
        {WM_CLOSE, "WM_CLOSE"},           {WM_QUIT, "WM_QUIT"},
        {WM_KEYDOWN, "WM_KEYDOWN"},       {WM_KEYUP, "WM_KEYUP"},
        {WM_TIMER, "WM_TIMER"},           {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
        {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
    };
    auto it = names.find(message);
    if (it != names.end()) return it->second;
    // Messages without a name print as four hex digits, e.g. WM_USER + 7 prints as 0x0407.
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", message);
    return text;
}

// Fields of the expected message that were left empty print as *, matching how matches treats
// them.
std::string describe(const Msg& m) {
    char text[160];
    std::snprintf(text, sizeof text, "%s %s w=%s l=%s on %s", name_of(m.message).c_str(),
                  m.via == Via::sent ? "sent" : "posted",
                  m.wParam ? std::to_string(*m.wParam).c_str() : "*",
                  m.lParam ? std::to_string(*m.lParam).c_str() : "*",
                  m.window ? std::to_string(m.window).c_str() : "*");
    return text;
}

// An unset wParam or lParam, or a window of 0, accepts any value from the record.
bool matches(const Seen& s, const Msg& m) {
    return s.message == m.message && s.via == m.via && (!m.wParam || *m.wParam == s.wParam) &&
           (!m.lParam || *m.lParam == s.lParam) && (!m.window || m.window == s.window);
}

}  // namespace

std::vector<Seen>& log() {
    static std::vector<Seen> the_log;
    return the_log;
}

LRESULT record_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    bool is_dispatched = depth == 0 && dispatching && dispatching->hwnd == window &&
                         dispatching->message == message && dispatching->wParam == wParam &&
                         dispatching->lParam == lParam;
    log().push_back({window, message, is_dispatched ? Via::posted : Via::sent, wParam, lParam});
    // Depth is raised around DefWindowProcA, so whatever the default procedure passes on, such as
    // a wheel going on to the parent, is logged as sent.
    ++depth;
    LRESULT result = DefWindowProcA(window, message, wParam, lParam);
    --depth;
    return result;
}

int pump() {
    int count = 0;
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
        // dispatching points at the local msg only during DispatchMessageA. It is reset
        // afterwards, so a later SendMessageA with equal fields is not taken for a posted message.
        dispatching = &msg;
        DispatchMessageA(&msg);
        dispatching = nullptr;
        ++count;
    }
    return count;
}

std::string describe(const Seen& s) {
    char text[160];
    std::snprintf(text, sizeof text, "%s %s w=%u l=%d on %u", name_of(s.message).c_str(),
                  s.via == Via::sent ? "sent" : "posted", s.wParam, s.lParam, s.window);
    return text;
}

void expect_sequence(const std::vector<Seen>& seen, const std::vector<Msg>& expected,
                     const std::string& context, const std::vector<UINT>& ignore) {
    std::vector<Seen> kept;
    std::copy_if(seen.begin(), seen.end(), std::back_inserter(kept), [&](const Seen& s) {
        return std::find(ignore.begin(), ignore.end(), s.message) == ignore.end();
    });
    // The lengths are compared first because std::equal with three iterators reads only as many
    // expected entries as kept has.
    bool same = kept.size() == expected.size() &&
                std::equal(kept.begin(), kept.end(), expected.begin(), matches);
    if (same) return;
    std::string report = context + ": the messages differ\n  expected:\n";
    for (const auto& m : expected) report += "    " + describe(m) + "\n";
    report += "  seen:\n";
    for (const auto& s : kept) report += "    " + describe(s) + "\n";
    ADD_FAILURE() << report;
}

}  // namespace user32_test
