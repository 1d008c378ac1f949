// The in-memory display: simulated windows of this program and of others, the
// input focus, the pointer and a hand-driven clock.
#include <algorithm>
#include <initializer_list>
#include <memory>

#include "velmarin/headless/display.h"
#include "velmarin/platform/error.h"

namespace velmarin::headless {
namespace {

using platform::DisplayEvent;
using Kind = Request::Kind;

std::string handle_text(HWND handle) {
    return std::to_string(handle);
}

// Puts a space before each value, so numbers({1, 2}) gives " 1 2", ready to append after a handle.
std::string numbers(std::initializer_list<int> values) {
    std::string text;
    for (int value : values) text += " " + std::to_string(value);
    return text;
}

}  // namespace

// Builds the one-line text that tests print for a request. A create whose window is 0 means the
// requested parent did not exist.
std::string describe(const Request& r) {
    const std::string w = handle_text(r.window);
    const std::string on_off = r.on ? " on" : " off";
    switch (r.kind) {
        case Kind::create:
            return r.window ? "create " + w + " in " + handle_text(r.parent)
                            : "create failed: no parent " + handle_text(r.parent);
        case Kind::destroy:
            return "destroy " + w;
        case Kind::show:
            return "show " + w + (r.on ? " activate" : "");
        case Kind::hide:
            return "hide " + w;
        case Kind::place:
            return "place " + w + numbers({r.x, r.y, r.width, r.height});
        case Kind::raise:
            return "raise " + w;
        case Kind::lower:
            return "lower " + w;
        case Kind::topmost:
            return "topmost " + w + on_off;
        case Kind::skip_taskbar:
            return "skip_taskbar " + w + on_off;
        case Kind::reparent:
            return "reparent " + w + " " + handle_text(r.parent) + (r.on ? "" : " failed");
        case Kind::activate:
            return "activate " + w;
        case Kind::icon:
            return "icon " + w + numbers({r.width, r.height});
        case Kind::pointer_hidden:
            return "pointer hidden";
        case Kind::pointer_shown:
            return "pointer shown";
        case Kind::warp:
            return "warp" + numbers({r.x, r.y});
    }
    // Reached only for a kind outside the enumerators; such a kind is printed as its number.
    return "request " + std::to_string(static_cast<int>(r.kind));
}

// The root stands for the desktop. It is not ours, it is shown, and it covers the whole screen.
// Every top-level window is listed among its children.
HeadlessDisplay::HeadlessDisplay(int width, int height) : screen_{width, height} {
    SimWindow root;
    root.handle = root_;
    root.ours = false;
    root.width = width;
    root.height = height;
    root.visible = true;
    windows_[root_] = root;
}

SimWindow* HeadlessDisplay::find(HWND handle) {
    auto it = windows_.find(handle);
    return it == windows_.end() ? nullptr : &it->second;
}

const SimWindow* HeadlessDisplay::window(HWND handle) const {
    auto it = windows_.find(handle);
    return it == windows_.end() ? nullptr : &it->second;
}

// A request on a window the program does not own is a fault of user32's,
// never something to carry out quietly.
SimWindow* HeadlessDisplay::find_ours(HWND handle, const char* request) {
    // An unknown handle fails in the same way as another program's window.
    SimWindow* w = find(handle);
    if (!w || !w->ours)
        throw RuntimeError(ErrorNumber::unsupported,
                           std::string("headless display: ") + request +
                               " on a window that is not ours: " + handle_text(handle));
    return w;
}

// Parent 0 means top level, so the child is listed under the root. The parent must exist, because
// find's result is used without a check.
void HeadlessDisplay::add_child(HWND parent, HWND child) {
    find(parent ? parent : root_)->children.push_back(child);
}

void HeadlessDisplay::remove_child(HWND parent, HWND child) {
    std::erase(find(parent ? parent : root_)->children, child);
}

// A window is viewable only when it and each of its ancestors are visible. An unknown handle is
// never viewable.
bool HeadlessDisplay::viewable(HWND handle) const {
    for (const SimWindow* w = window(handle); w; w = w->parent ? window(w->parent) : nullptr)
        if (!w->visible) return false;
    return window(handle) != nullptr;
}

// Follows parent links up to the window whose parent is 0. An unknown handle gives 0.
HWND HeadlessDisplay::top_level_of(HWND handle) const {
    const SimWindow* w = window(handle);
    while (w && w->parent) w = window(w->parent);
    return w ? w->handle : 0;
}

// Adds up each window's position relative to its parent, walking up the chain and stopping before
// the root. Example: a child at (5,5) inside a top-level window at (100,50) has origin (105,55).
POINT HeadlessDisplay::origin_of(HWND handle) const {
    POINT origin{};
    for (const SimWindow* w = window(handle); w && w->handle != root_;
         w = w->parent ? window(w->parent) : nullptr) {
        origin.x += w->x;
        origin.y += w->y;
    }
    return origin;
}

// The deepest shown window under a screen point; topmost top-level windows
// lie above the others.
HWND HeadlessDisplay::window_at(HWND parent, int x, int y) const {
    // Children are stored with the bottom of the stack first, so reversing them tries the
    // uppermost window first.
    const SimWindow* p = window(parent ? parent : root_);
    std::vector<HWND> order(p->children.rbegin(), p->children.rend());
    // Topmost windows move to the front only among top-level windows. stable_partition keeps the
    // stacking order inside each group.
    if (p->handle == root_)
        std::stable_partition(order.begin(), order.end(),
                              [&](HWND h) { return window(h)->topmost; });
    for (HWND h : order) {
        const SimWindow* w = window(h);
        POINT o = origin_of(h);
        // A hit recurses into that window's children, so the deepest match wins. A hidden window
        // is skipped together with everything inside it.
        if (w->visible && x >= o.x && y >= o.y && x < o.x + w->width && y < o.y + w->height) {
            HWND inner = window_at(h, x, y);
            return inner ? inner : h;
        }
    }
    return 0;
}

// Pushes an expose for each of our visible windows in the subtree, parents before children. A
// hidden window stops the walk below it. A foreign window gets no event, but its children are
// still visited.
void HeadlessDisplay::expose_tree(HWND handle) {
    const SimWindow* w = window(handle);
    if (!w || !w->visible) return;
    if (w->ours) push({.kind = DisplayEvent::Kind::expose, .window = handle});
    for (HWND child : w->children) expose_tree(child);
}

// The focus may rest on a foreign window, but user32 learns only of ours: focusing a foreign
// window reports activation of 0. An event is pushed only when the reported window changes, so
// moving focus between two foreign windows sends nothing.
void HeadlessDisplay::set_focus_to(HWND top_level) {
    focus_ = top_level;
    const SimWindow* w = window(top_level);
    HWND active = w && w->ours ? top_level : 0;
    if (active == reported_active_) return;
    reported_active_ = active;
    push({.kind = DisplayEvent::Kind::activation, .window = active});
}

void HeadlessDisplay::erase_tree(HWND handle, bool report) {
    SimWindow* w = find(handle);
    if (!w) return;
    // A window of ours is reported once, for the windows of ours below it
    // too, as an X server's destruction reaches user32.
    const bool report_below = report && !w->ours;
    // The child list is copied first, because each recursive erase removes that child from this
    // list.
    for (HWND child : std::vector<HWND>(w->children)) erase_tree(child, report_below);
    w = find(handle);
    if (report && w->ours) push({.kind = DisplayEvent::Kind::destroyed, .window = handle});
    remove_child(w->parent, handle);
    windows_.erase(handle);
    // If the erased window held the focus, clearing it sends an activation of 0 when one of ours
    // had been reported active.
    if (focus_ == handle) set_focus_to(0);
}

HWND HeadlessDisplay::create_window(const platform::WindowSpec& spec) {
    // A missing parent is refused: a create request with window 0 is recorded and 0 is returned.
    if (spec.parent && !find(spec.parent)) {
        record({.kind = Kind::create, .parent = spec.parent});
        return 0;
    }
    SimWindow w;
    w.handle = new_handle();
    w.parent = spec.parent;
    w.x = spec.x;
    w.y = spec.y;
    w.width = spec.width;
    w.height = spec.height;
    w.caption = spec.caption;
    w.frame = spec.frame;
    w.buttons = spec.buttons;
    w.topmost = spec.topmost;
    w.skip_taskbar = spec.skip_taskbar;
    // A new window starts hidden and ours, from SimWindow's defaults, and goes on top of its
    // parent's stack.
    windows_[w.handle] = w;
    add_child(spec.parent, w.handle);
    record({.kind = Kind::create, .window = w.handle, .parent = spec.parent});
    return w.handle;
}

void HeadlessDisplay::destroy_window(HWND handle) {
    find_ours(handle, "destroy");
    record({.kind = Kind::destroy, .window = handle});
    // Unlike destruction from outside, this pushes no destroyed events. The request is recorded
    // before the tree is erased.
    erase_tree(handle, false);
}

void HeadlessDisplay::show_window(HWND handle, bool visible, bool activate) {
    SimWindow* w = find_ours(handle, "show");
    w->visible = visible;
    record(
        {.kind = visible ? Kind::show : Kind::hide, .window = handle, .on = visible && activate});
    // Showing exposes the window and its shown descendants only when all its ancestors are shown
    // too. Activation takes the focus only for a top-level window.
    if (visible && viewable(handle)) expose_tree(handle);
    if (visible && activate && w->parent == 0) set_focus_to(handle);
    // Hiding the top-level window that holds the focus leaves no window focused.
    if (!visible && focus_ && top_level_of(focus_) == handle) set_focus_to(0);
}

void HeadlessDisplay::place_window(HWND handle, int x, int y, int width, int height) {
    SimWindow* w = find_ours(handle, "place");
    bool resized = w->width != width || w->height != height;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    record(
        {.kind = Kind::place, .window = handle, .x = x, .y = y, .width = width, .height = height});
    // Only a change of size exposes the window again; a move alone does not.
    if (resized && viewable(handle)) expose_tree(handle);
}

void HeadlessDisplay::restack_window(HWND handle, Stack where) {
    SimWindow* w = find_ours(handle, "restack");
    auto& siblings = find(w->parent ? w->parent : root_)->children;
    std::erase(siblings, handle);
    // The top of the stack is the end of the sibling list, and the bottom is its start.
    if (where == Stack::top)
        siblings.push_back(handle);
    else
        siblings.insert(siblings.begin(), handle);
    record({.kind = where == Stack::top ? Kind::raise : Kind::lower, .window = handle});
}

void HeadlessDisplay::set_topmost(HWND handle, bool topmost) {
    find_ours(handle, "topmost")->topmost = topmost;
    record({.kind = Kind::topmost, .window = handle, .on = topmost});
}

void HeadlessDisplay::set_skip_taskbar(HWND handle, bool skip) {
    find_ours(handle, "skip_taskbar")->skip_taskbar = skip;
    record({.kind = Kind::skip_taskbar, .window = handle, .on = skip});
}

bool HeadlessDisplay::set_parent(HWND handle, HWND parent, int x, int y) {
    SimWindow* w = find_ours(handle, "reparent");
    // A missing new parent leaves the window where it was and records a failed reparent. Otherwise
    // x and y become its position inside the new parent, and it goes on top of its new siblings.
    if (parent && !find(parent)) {
        record({.kind = Kind::reparent, .window = handle, .parent = parent, .on = false});
        return false;
    }
    remove_child(w->parent, handle);
    w->parent = parent;
    w->x = x;
    w->y = y;
    add_child(parent, handle);
    record({.kind = Kind::reparent, .window = handle, .parent = parent, .on = true});
    if (viewable(handle)) expose_tree(handle);
    return true;
}

void HeadlessDisplay::activate_window(HWND handle) {
    SimWindow* w = find_ours(handle, "activate");
    record({.kind = Kind::activate, .window = handle});
    // Only a viewable top-level window takes the focus, but the request is recorded either way.
    if (w->parent == 0 && viewable(handle)) set_focus_to(handle);
}

void HeadlessDisplay::set_icon(HWND handle, int width, int height, const std::uint8_t* rgb,
                               int stride) {
    SimWindow* w = find_ours(handle, "icon");
    w->icon_width = width;
    w->icon_height = height;
    w->icon_rgb.clear();
    // Copies width RGB triples from each row and drops any stride padding, so icon_rgb is tightly
    // packed. Example: width 2 with stride 8 keeps 6 of every 8 bytes.
    for (int row = 0; row < height; ++row)
        w->icon_rgb.insert(w->icon_rgb.end(), rgb + row * stride, rgb + row * stride + width * 3);
    record({.kind = Kind::icon, .window = handle, .width = width, .height = height});
}

void HeadlessDisplay::set_pointer_hidden(bool hidden) {
    pointer_hidden_ = hidden;
    record({.kind = hidden ? Kind::pointer_hidden : Kind::pointer_shown});
}

bool HeadlessDisplay::is_window(HWND handle) {
    return find(handle) != nullptr;
}

// Works for any known window, foreign ones included, unlike the requests that go through
// find_ours.
bool HeadlessDisplay::client_size(HWND handle, int& width, int& height) {
    const SimWindow* w = find(handle);
    if (!w) return false;
    width = w->width;
    height = w->height;
    return true;
}

bool HeadlessDisplay::screen_origin(HWND handle, POINT& origin) {
    if (!find(handle)) return false;
    origin = origin_of(handle);
    return true;
}

HWND HeadlessDisplay::find_top_level(std::string_view caption) {
    const auto& top_levels = find(root_)->children;
    // Searches from the top of the stack down, ignoring ASCII case, so the uppermost match wins.
    // Hidden and foreign windows count as well.
    for (auto it = top_levels.rbegin(); it != top_levels.rend(); ++it)
        if (platform::equal_ignoring_ascii_case(window(*it)->caption, caption)) return *it;
    return 0;
}

void HeadlessDisplay::warp_pointer(int x, int y) {
    // A warp is recorded as a request and then moves the pointer as the user would, with no
    // buttons held.
    record({.kind = Kind::warp, .x = x, .y = y});
    move_pointer(x, y);
}

bool HeadlessDisplay::next_event(DisplayEvent& event) {
    if (events_.empty()) return false;
    event = events_.front();
    events_.pop_front();
    return true;
}

void HeadlessDisplay::wait_events(std::int64_t timeout_ms) {
    // Events already queued end the wait at once and leave the clock unchanged.
    if (!events_.empty()) return;
    if (timeout_ms < 0)
        throw RuntimeError(ErrorNumber::unsupported,
                           "headless display: waiting for an event that nothing will send");
    clock_ms_ += timeout_ms;
}

void HeadlessDisplay::key(DisplayEvent::Kind kind, int virtual_key, int scan_code, bool extended) {
    // Key events carry no window, and they are dropped unless a window of ours is reported active.
    if (reported_active_)
        push({.kind = kind, .key = virtual_key, .scan_code = scan_code, .extended = extended});
}

void HeadlessDisplay::press_key(int virtual_key, int scan_code, bool extended) {
    key(DisplayEvent::Kind::key_down, virtual_key, scan_code, extended);
}

void HeadlessDisplay::release_key(int virtual_key, int scan_code, bool extended) {
    key(DisplayEvent::Kind::key_up, virtual_key, scan_code, extended);
}

void HeadlessDisplay::move_pointer(int x, int y, WORD buttons) {
    // The new position is kept even when no window of ours lies under it; in that case nothing is
    // pushed. The event's x and y are relative to the window under the pointer.
    pointer_ = {x, y};
    HWND under = window_at(root_, x, y);
    const SimWindow* w = window(under);
    if (!w || !w->ours) return;
    POINT o = origin_of(under);
    push({.kind = DisplayEvent::Kind::mouse_move,
          .window = under,
          .x = x - o.x,
          .y = y - o.y,
          .screen = {x, y},
          .buttons = buttons});
}

void HeadlessDisplay::turn_wheel(int delta, WORD buttons) {
    // Like keys, the wheel reaches the program only while one of its windows is active, and it
    // uses the last pointer position.
    if (reported_active_)
        push({.kind = DisplayEvent::Kind::wheel,
              .screen = pointer_,
              .buttons = buttons,
              .wheel_delta = delta});
}

void HeadlessDisplay::request_close(HWND handle) {
    find_ours(handle, "close request");
    // Only the event is pushed, and the window stays until the program destroys it.
    push({.kind = DisplayEvent::Kind::close, .window = handle});
}

void HeadlessDisplay::expose(HWND handle) {
    find_ours(handle, "expose");
    push({.kind = DisplayEvent::Kind::expose, .window = handle});
}

void HeadlessDisplay::resize_from_outside(HWND handle, int width, int height) {
    // Unlike place_window, this records no request and sends no expose; the program learns the
    // size from the resized event.
    SimWindow* w = find_ours(handle, "resize");
    w->width = width;
    w->height = height;
    push({.kind = DisplayEvent::Kind::resized, .window = handle, .width = width, .height = height});
}

void HeadlessDisplay::focus_window(HWND top_level) {
    set_focus_to(top_level);
}

HWND HeadlessDisplay::create_foreign_window(const std::string& caption, HWND parent, RECT rect,
                                            bool visible) {
    // Foreign windows take handles from the same counter as ours and never appear among the
    // requests. The rect's right and bottom are exclusive, so {0,0,100,50} gives a 100 by 50
    // window.
    SimWindow w;
    w.handle = new_handle();
    w.parent = parent;
    w.ours = false;
    w.x = rect.left;
    w.y = rect.top;
    w.width = rect.right - rect.left;
    w.height = rect.bottom - rect.top;
    w.visible = visible;
    w.caption = caption;
    windows_[w.handle] = w;
    add_child(parent, w.handle);
    return w.handle;
}

void HeadlessDisplay::destroy_foreign_window(HWND handle) {
    const SimWindow* w = window(handle);
    if (!w || w->ours)
        throw RuntimeError(
            ErrorNumber::unsupported,
            "headless display: not another program's window: " + handle_text(handle));
    // The focus is cleared first, while the window still exists for top_level_of to find.
    // erase_tree then reports one destroyed event for each of our windows directly inside.
    if (focus_ && top_level_of(focus_) == handle) set_focus_to(0);
    erase_tree(handle, true);
}

void HeadlessDisplay::destroy_from_outside(HWND handle) {
    find_ours(handle, "destroy from outside");
    if (focus_ && top_level_of(focus_) == handle) set_focus_to(0);
    // With report set, this window of ours gets a single destroyed event that stands for its whole
    // subtree.
    erase_tree(handle, true);
}

}  // namespace velmarin::headless
