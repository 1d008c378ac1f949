// X events into display events: keys, pointer, wheel, close requests,
// exposure, sizes, destruction and activation.
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <climits>

#include "velmarin/platform/termination.h"
#include "velmarin/x11/display.h"
#include "velmarin/x11/keys.h"

namespace velmarin::x11 {
namespace {

using Kind = platform::DisplayEvent::Kind;

WORD button_state(unsigned int state) {
    WORD flags = 0;
    if (state & Button1Mask) flags |= MK_LBUTTON;
    if (state & Button2Mask) flags |= MK_MBUTTON;
    if (state & Button3Mask) flags |= MK_RBUTTON;
    if (state & ShiftMask) flags |= MK_SHIFT;
    if (state & ControlMask) flags |= MK_CONTROL;
    return flags;
}

// The window an event is about, for the events user32 takes.
Window subject_of(const XEvent& e) {
    switch (e.type) {
        case ConfigureNotify:
            return e.xconfigure.window;
        case MapNotify:
            return e.xmap.window;
        case UnmapNotify:
            return e.xunmap.window;
        case DestroyNotify:
            return e.xdestroywindow.window;
        case ReparentNotify:
            return e.xreparent.window;
        default:
            return e.xany.window;
    }
}

struct DestroyedSearch {
    Window window;
    bool found = false;
};

// Peeks at the events waiting in the queue, taking none out.
Bool note_destruction(::Display*, XEvent* e, XPointer search) {
    auto* s = reinterpret_cast<DestroyedSearch*>(search);
    if (e->type == DestroyNotify && e->xdestroywindow.window == s->window) s->found = true;
    return False;
}

}  // namespace

bool X11Display::known_live(Window window) {
    if (!ours(window)) return false;
    // Events the server has already sent are read without waiting; one that
    // tells of the window's end may not have been translated yet.
    DestroyedSearch search{window};
    XEvent unused;
    XCheckIfEvent(display_, &unused, note_destruction, reinterpret_cast<XPointer>(&search));
    return !search.found;
}

void X11Display::translate(const XEvent& e) {
    Window window = subject_of(e);
    Ours* o = ours(window);
    // Windows of other code on the connection (a dialog's) are not ours.
    if (!o) return;
    HWND handle = static_cast<HWND>(window);
    switch (e.type) {
        case KeyPress:
        case KeyRelease: {
            XKeyEvent key = e.xkey;
            const KeySymbols symbols{XLookupKeysym(&key, 0), XLookupKeysym(&key, 1)};
            const VirtualKey vk = virtual_key_of(symbols, (key.state & num_lock_mask()) != 0,
                                                 (key.state & ShiftMask) != 0);
            if (vk.code == 0) break;
            push({.kind = e.type == KeyPress ? Kind::key_down : Kind::key_up,
                  .window = handle,
                  .key = vk.code,
                  .scan_code = static_cast<int>(e.xkey.keycode) - 8,
                  .extended = vk.extended});
            break;
        }
        case MotionNotify:
            push({.kind = Kind::mouse_move,
                  .window = handle,
                  .x = e.xmotion.x,
                  .y = e.xmotion.y,
                  .screen = {e.xmotion.x_root, e.xmotion.y_root},
                  .buttons = button_state(e.xmotion.state)});
            break;
        case ButtonPress:
            // Buttons 4 and 5 are the wheel turned away from and toward the
            // user; the other buttons are not used.
            if (e.xbutton.button == Button4 || e.xbutton.button == Button5)
                push({.kind = Kind::wheel,
                      .window = handle,
                      .screen = {e.xbutton.x_root, e.xbutton.y_root},
                      .buttons = button_state(e.xbutton.state),
                      .wheel_delta = e.xbutton.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA});
            break;
        case ClientMessage:
            if (e.xclient.message_type == atoms_.wm_protocols && e.xclient.format == 32 &&
                static_cast<Atom>(e.xclient.data.l[0]) == atoms_.wm_delete_window)
                push({.kind = Kind::close, .window = handle});
            break;
        case Expose:
            if (e.xexpose.count == 0) push({.kind = Kind::expose, .window = handle});
            break;
        case ConfigureNotify: {
            // A configure older than our latest request tells of a size we
            // have since changed.
            if (e.xconfigure.serial < o->configure_serial) break;
            int width = e.xconfigure.width;
            int height = e.xconfigure.height;
            if (width == std::max(o->width, 1) && height == std::max(o->height, 1)) break;
            o->width = width;
            o->height = height;
            push({.kind = Kind::resized, .window = handle, .width = width, .height = height});
            break;
        }
        case MapNotify:
            o->mapped = true;
            if (o->activate_on_map && o->parent == 0) {
                o->activate_on_map = false;
                request_activation(window);
            }
            break;
        case UnmapNotify:
            o->mapped = false;
            break;
        case DestroyNotify: {
            // Only windows destroyed from outside get here, by another client
            // or with another client's window they lay in; those we destroy
            // leave the table first. The server tells of the windows below
            // first: while the parent of ours is gone too, its own event
            // follows and reports the whole tree once, as user32 destroys it.
            const Window parent = o->parent;
            ours_.erase(window);
            if (reported_active_ == handle) reported_active_ = 0;
            if (parent != 0 && ours(parent) && !is_window(static_cast<HWND>(parent))) break;
            push({.kind = Kind::destroyed, .window = handle});
            break;
        }
        case FocusIn:
        case FocusOut:
            update_activation();
            break;
        default:
            break;
    }
}

// The modifier bit that the keyboard map gives Num Lock, looked up at the
// first key: keyboard maps differ in which bit that is.
unsigned int X11Display::num_lock_mask() {
    if (!num_lock_mask_) num_lock_mask_ = XkbKeysymToModifiers(display_, XK_Num_Lock);
    return *num_lock_mask_;
}

// Our top-level window that holds the X input focus, or 0: with or without
// a window manager, the input focus tells which program is active.
void X11Display::update_activation() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    HWND active = 0;
    for (Ours* o = ours(focus); o; o = ours(o->parent)) {
        if (o->parent == 0) {
            active = static_cast<HWND>(focus);
            break;
        }
        focus = o->parent;
    }
    if (active == reported_active_) return;
    reported_active_ = active;
    push({.kind = Kind::activation, .window = active});
}

bool X11Display::next_event(platform::DisplayEvent& event) {
    while (events_.empty() && XPending(display_)) {
        XEvent e;
        XNextEvent(display_, &e);
        translate(e);
    }
    if (events_.empty()) return false;
    event = events_.front();
    events_.pop_front();
    return true;
}

void X11Display::wait_events(std::int64_t timeout_ms) {
    XFlush(display_);
    if (!events_.empty() || XPending(display_)) return;
    // A termination signal wakes the wait too, so the queue can turn it into
    // close requests.
    pollfd watched[] = {{ConnectionNumber(display_), POLLIN, 0},
                        {platform::termination_wake_fd(), POLLIN, 0}};
    int timeout =
        timeout_ms < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(timeout_ms, INT_MAX));
    poll(watched, watched[1].fd >= 0 ? 2 : 1, timeout);
}

}  // namespace velmarin::x11
