// The message queue and what feeds it: the display's events, posted
// messages, paints and timers; focus and activation; the pointer.
#include <algorithm>
#include <limits>
#include <utility>

#include "user32_internal.h"
#include "velmarin/platform/refusal.h"
#include "velmarin/platform/termination.h"

namespace velmarin::platform::user32 {
namespace {

// Each message is stamped with the driver's clock in milliseconds and with the last pointer
// position that a display event carried; the pointer is not asked for again here.
MSG make_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& s = state();
    return MSG{window,        message, wParam, lParam, static_cast<DWORD>(s.driver->now_ms()),
               s.last_pointer};
}

// Marks every timer that has come due as pending, and moves its next due
// time past now in whole periods: ticks missed meanwhile are not made up.
void update_timers(std::int64_t now) {
    for (auto& t : state().timers) {
        if (now < t.due) continue;
        // A timer that is already pending keeps its earlier pending_since, so the oldest tick
        // still comes out first.
        if (!t.pending) {
            t.pending = true;
            t.pending_since = t.due;
        }
        // Worked example: due 100, period 30, now 175 gives (75 / 30 + 1) * 30 = 90, so the next
        // due time is 190, past now, and the ticks at 130 and 160 are dropped.
        t.due += ((now - t.due) / t.period + 1) * t.period;
    }
}

// The repeat count of 1 goes in the low word. The high word holds the scan code's low byte and the
// extended, previous-state and transition flags. For example, a first press of scan code 0x1E that
// is not extended gives 0x001E0001.
LPARAM key_lparam(const DisplayEvent& e, bool was_down, bool up) {
    DWORD flags = static_cast<DWORD>(e.scan_code & 0xFF) | (e.extended ? KF_EXTENDED : 0u) |
                  (was_down ? KF_REPEAT : 0u) | (up ? KF_UP : 0u);
    return static_cast<LPARAM>((flags << 16) | 1u);
}

void on_key(const DisplayEvent& e) {
    auto& s = state();
    std::size_t vk = static_cast<std::size_t>(e.key) & 0xFF;
    bool up = e.kind == DisplayEvent::Kind::key_up;
    // A release always reports the key as down before. A press reports it as down only when
    // keys_down already held it, which is how auto-repeat shows.
    bool was_down = up || s.keys_down[vk];
    s.keys_down[vk] = !up;
    // Keys go to the focus, or to the active window when nothing has the focus. With neither, as
    // while another program is active, the key is dropped, but keys_down still records it.
    HWND target = s.focus ? s.focus : s.active;
    if (target)
        post(target, up ? WM_KEYUP : WM_KEYDOWN, static_cast<WPARAM>(vk),
             key_lparam(e, was_down, up));
}

void on_mouse_move(const DisplayEvent& e) {
    auto& s = state();
    s.last_pointer = e.screen;
    // last_pointer follows every move, but only our windows get a message.
    if (!find_window(e.window)) return;
    WPARAM wParam = e.buttons;
    LPARAM lParam = MAKELPARAM(e.x, e.y);
    // As on Windows, a move replaces one that still waits at the end of the
    // queue, so a slow handler sees the latest position, not a backlog.
    if (!s.queue.empty()) {
        MSG& last = s.queue.back();
        // Moves merge only when the last waiting message is a move for the same window with the
        // same buttons. A button change keeps both moves, so the change is not lost.
        if (last.message == WM_MOUSEMOVE && last.hwnd == e.window && last.wParam == wParam) {
            last = make_message(e.window, WM_MOUSEMOVE, wParam, lParam);
            return;
        }
    }
    post(e.window, WM_MOUSEMOVE, wParam, lParam);
}

void on_wheel(const DisplayEvent& e) {
    auto& s = state();
    s.last_pointer = e.screen;
    // Wheel turns go to the focus, not to the window under the pointer, and are dropped when
    // nothing has the focus. The low 16 bits of the delta fill the high word of wParam.
    if (!s.focus) return;
    WPARAM wParam = (static_cast<WPARAM>(static_cast<WORD>(e.wheel_delta)) << 16) | e.buttons;
    post(s.focus, WM_MOUSEWHEEL, wParam, MAKELPARAM(e.screen.x, e.screen.y));
}

void on_resized(const DisplayEvent& e) {
    Window* w = find_window(e.window);
    // WM_SIZE follows only a size that differs from the recorded one. set_place records its size
    // before the driver places the window, so the driver's echo of that size sends nothing twice.
    if (!w || (w->width == e.width && w->height == e.height)) return;
    w->width = e.width;
    w->height = e.height;
    send(e.window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(e.width, e.height));
}

void handle(const DisplayEvent& e) {
    using Kind = DisplayEvent::Kind;
    switch (e.kind) {
        case Kind::key_down:
        case Kind::key_up:
            on_key(e);
            break;
        case Kind::mouse_move:
            on_mouse_move(e);
            break;
        case Kind::wheel:
            on_wheel(e);
            break;
        case Kind::close:
            if (find_window(e.window)) post(e.window, WM_CLOSE, 0, 0);
            break;
        case Kind::expose:
            // Exposes only set a flag, so several of them become one WM_PAINT when take_message
            // gets to it.
            if (Window* w = find_window(e.window)) w->paint_pending = true;
            break;
        case Kind::resized:
            on_resized(e);
            break;
        case Kind::activation: {
            Window* w = find_window(e.window);
            // Activating a child or another program's window counts as another program becoming
            // active.
            change_activation(w && w->parent == 0 ? e.window : 0);
            break;
        }
        case Kind::destroyed:
            destroy_tree(e.window, false);
            break;
    }
}

// The next message, in the order Windows gives them: posted messages and
// input first, then WM_QUIT, then paints, then timer ticks.
bool take_message(MSG& out, bool remove) {
    // Display events are turned into messages first, so fresh input is queued before a paint or
    // tick is chosen.
    pump_driver_events();
    auto& s = state();
    if (!s.queue.empty()) {
        out = s.queue.front();
        if (remove) s.queue.pop_front();
        return true;
    }
    // WM_QUIT waits until the queue is empty. A peek that does not remove it leaves the flag set.
    if (s.quit_posted) {
        out = make_message(0, WM_QUIT, static_cast<WPARAM>(s.quit_code), 0);
        if (remove) s.quit_posted = false;
        return true;
    }
    // Paints come in the map's handle order. A hidden window keeps its pending paint until it and
    // its parents are shown.
    for (auto& [handle, w] : s.windows) {
        if (w.paint_pending && is_viewable(handle)) {
            out = make_message(handle, WM_PAINT, 0, 0);
            if (remove) w.paint_pending = false;
            return true;
        }
    }
    // Timers are only looked at when nothing else waits. The tick pending longest wins, and on a
    // tie the earlier timer in the vector wins.
    update_timers(s.driver->now_ms());
    Timer* next = nullptr;
    for (auto& t : s.timers)
        if (t.pending && (!next || t.pending_since < next->pending_since)) next = &t;
    if (next) {
        out = make_message(next->window, WM_TIMER, next->id, 0);
        if (remove) next->pending = false;
        return true;
    }
    return false;
}

// How long the queue may sleep before the next timer comes due; -1 for no
// limit.
std::int64_t time_to_next_timer() {
    auto& s = state();
    if (s.timers.empty()) return -1;
    std::int64_t now = s.driver->now_ms();
    std::int64_t next = std::numeric_limits<std::int64_t>::max();
    for (const auto& t : s.timers) next = std::min(next, t.due);
    // Example: due 1050 and now 1000 gives 50. A timer already due gives 0, so the wait returns at
    // once.
    return std::max<std::int64_t>(next - now, 0);
}

bool no_filter(const char* routine, HWND window, UINT first, UINT last) {
    // Only the unfiltered form, with all three values zero, is accepted.
    if (window == 0 && first == 0 && last == 0) return true;
    return fail_loudly(routine, "message filters are not supported", false);
}

}  // namespace

// No check on the window here; the public routines check before they call this.
void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    state().queue.push_back(make_message(window, message, wParam, lParam));
}

void pump_driver_events() {
    DisplayEvent e;
    while (state().driver->next_event(e)) handle(e);
    // A termination signal closes the program's windows, as a close from the
    // desktop would; a program without a window yet ends its message loop.
    if (take_termination_request()) {
        bool closing = false;
        for (const auto& [handle, w] : state().windows) {
            // Only our top-level windows get WM_CLOSE; their children go when the window is
            // destroyed.
            if (w.parent != 0) continue;
            post(handle, WM_CLOSE, 0, 0);
            closing = true;
        }
        if (!closing) PostQuitMessage(0);
    }
}

void move_focus(HWND window) {
    auto& s = state();
    HWND old = s.focus;
    // Both fields are set before any message is sent, so the handlers already see the new focus.
    s.focus = window;
    s.remembered_focus = window;
    if (old == window) return;
    if (old) send(old, WM_KILLFOCUS, window, 0);
    // WM_SETFOCUS is skipped when the WM_KILLFOCUS handler has moved the focus elsewhere.
    if (window && state().focus == window) send(window, WM_SETFOCUS, old, 0);
}

void change_activation(HWND top_level) {
    auto& s = state();
    if (top_level == s.active) return;
    HWND old = s.active;
    s.active = top_level;
    if (old) send(old, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(top_level));
    // A focus outside the newly active window is dropped, but remembered_focus is kept, so
    // focus_on_activation can bring it back later.
    if (s.focus && (top_level == 0 || !is_inside(s.focus, top_level))) {
        HWND lost = std::exchange(s.focus, 0);
        send(lost, WM_KILLFOCUS, 0, 0);
    }
    // WA_ACTIVE is skipped when the handler for WA_INACTIVE has already changed the activation.
    if (top_level && s.active == top_level)
        send(top_level, WM_ACTIVATE, WA_ACTIVE, static_cast<LPARAM>(old));
}

void focus_on_activation(HWND window) {
    auto& s = state();
    if (s.active != window) return;
    // The remembered focus is used only if it still lies inside the activated window; otherwise
    // the window itself takes the focus.
    bool keep = s.remembered_focus && is_inside(s.remembered_focus, window);
    move_focus(keep ? s.remembered_focus : window);
}

}  // namespace velmarin::platform::user32

using namespace velmarin::platform;
using namespace velmarin::platform::user32;

BOOL GetMessageA(MSG* message, HWND window, UINT first, UINT last) {
    if (!message || !no_filter("GetMessageA", window, first, last)) return -1;
    while (!take_message(*message, true)) state().driver->wait_events(time_to_next_timer());
    return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT removal) {
    if (!message || !no_filter("PeekMessageA", window, first, last)) return FALSE;
    // The flags must be exactly PM_REMOVE or PM_NOREMOVE, not a combination with other flags.
    if (removal != PM_REMOVE && removal != PM_NOREMOVE) {
        return fail_loudly("PeekMessageA", "unsupported removal flags", FALSE);
    }
    return take_message(*message, removal == PM_REMOVE) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* message) {
    // Messages without a window, such as WM_QUIT, are not dispatched.
    if (!message || message->hwnd == 0) return 0;
    return send(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Window 0 is allowed, and it queues a message that DispatchMessageA then passes over.
    if (window != 0 && !find_window(window)) {
        return fail_loudly("PostMessageA", "not a window of ours", FALSE);
    }
    post(window, message, wParam, lParam);
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!find_window(window)) {
        return fail_loudly("SendMessageA", "not a window of ours", 0);
    }
    return send(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    auto& s = state();
    // Only a flag is set, so several calls give one WM_QUIT carrying the last code.
    s.quit_posted = true;
    s.quit_code = exitCode;
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
    Window* w = find_window(window);
    if (!w) {
        return fail_loudly("InvalidateRect", "not a window of ours", FALSE);
    }
    // The rectangle and the erase flag are ignored, so the whole window is repainted.
    w->paint_pending = true;
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT*) {
    Window* w = find_window(window);
    // An unknown window gives FALSE here without fail_loudly.
    if (!w) return FALSE;
    w->paint_pending = false;
    return TRUE;
}

UINT SetTimer(HWND window, UINT id, UINT elapse, TIMERPROC timerProc) {
    if (timerProc) {
        return fail_loudly("SetTimer", "timer procedures are not supported; ticks come as WM_TIMER",
                           0);
    }
    if (!find_window(window)) {
        return fail_loudly("SetTimer", "a timer needs a window of ours", 0);
    }
    auto& s = state();
    // The period is at least USER_TIMER_MINIMUM, and the first tick comes one period from now. The
    // same window and id replace the old timer, which also clears its pending tick.
    std::int64_t period = std::max(elapse, USER_TIMER_MINIMUM);
    Timer fresh{window, id, period, s.driver->now_ms() + period, false, 0};
    auto it = std::find_if(s.timers.begin(), s.timers.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it != s.timers.end())
        *it = fresh;
    else
        s.timers.push_back(fresh);
    // An id of 0 gives 1, so that the result is nonzero.
    return id != 0 ? id : 1;
}

BOOL KillTimer(HWND window, UINT id) {
    auto& timers = state().timers;
    // TRUE only when a timer was removed; any tick still pending goes with it.
    return std::erase_if(timers, [&](const Timer& t) { return t.window == window && t.id == id; })
               ? TRUE
               : FALSE;
}

HWND SetFocus(HWND window) {
    auto& s = state();
    if (window != 0 && !find_window(window)) {
        return fail_loudly("SetFocus", "not a window of ours", 0);
    }
    HWND previous = s.focus;
    // While another program is active the focus is only remembered: it
    // takes effect when activation comes back, and never brings it back.
    if (s.active == 0) {
        s.remembered_focus = window;
        return previous;
    }
    // Focus inside the active window moves at once. A window elsewhere is remembered, and the
    // driver is asked to activate its top level; the focus follows when DefWindowProcA handles
    // WM_ACTIVATE. A chain that ends in another program's window is only remembered.
    HWND top = top_level_of(window);
    if (window == 0 || top == s.active) {
        move_focus(window);
        return previous;
    }
    s.remembered_focus = window;
    if (top != 0) s.driver->activate_window(top);
    return previous;
}

HWND GetFocus() {
    return state().focus;
}

HWND GetActiveWindow() {
    return state().active;
}

int ShowCursor(BOOL show) {
    auto& s = state();
    // The pointer shows while the count is 0 or more, and the driver hears only when the count
    // crosses between 0 and -1. Example: 0, hide gives -1 and hides; hide gives -2 with no call;
    // show gives -1; show gives 0 and shows.
    s.cursor_count += show ? 1 : -1;
    if (show && s.cursor_count == 0) s.driver->set_pointer_hidden(false);
    if (!show && s.cursor_count == -1) s.driver->set_pointer_hidden(true);
    return s.cursor_count;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    *point = state().driver->pointer_position();
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    // last_pointer is not updated here; the next display event sets it.
    state().driver->warp_pointer(x, y);
    return TRUE;
}
