// Windows and their handles: classes, creation and destruction, showing,
// placing and stacking, captions, parents, other programs' windows, and the
// window procedures.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "driver_slot.h"
#include "user32_internal.h"
#include "velmarin/platform/error.h"
#include "velmarin/platform/refusal.h"

namespace velmarin::platform::user32 {
namespace {

// The window system's state lives as long as the display driver it holds.
DriverSlot<State>& state_slot() {
    // The message is the error that state() raises when no driver is installed.
    static DriverSlot<State> the_state("user32: no display driver is installed");
    return the_state;
}

WindowClass* find_class(std::string_view name) {
    // Class names match regardless of ASCII case, so "Main" and "MAIN" are the same class.
    for (auto& c : state().classes)
        if (equal_ignoring_ascii_case(c.name, name)) return &c;
    return nullptr;
}

// Our windows inside handle, handle first, each parent before its children.
std::vector<HWND> subtree(HWND handle) {
    // A breadth-first walk. The loop uses an index because push_back would break iterators.
    // Example: A holds B and C, and B holds D, which gives A, B, C, D.
    std::vector<HWND> result{handle};
    for (std::size_t i = 0; i < result.size(); ++i)
        for (const auto& [h, w] : state().windows)
            if (w.parent == result[i]) result.push_back(h);
    return result;
}

// Removes the window's timers and clears active, focus and remembered_focus wherever they name the
// window, so no stale handle stays behind. No message is sent.
void forget(HWND handle) {
    auto& s = state();
    s.windows.erase(handle);
    std::erase_if(s.timers, [&](const Timer& t) { return t.window == handle; });
    if (s.active == handle) s.active = 0;
    if (s.focus == handle) s.focus = 0;
    if (s.remembered_focus == handle) s.remembered_focus = 0;
}

// Only top-level windows may have these frame styles.
constexpr DWORD frame_styles =
    WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD supported_styles =
    WS_POPUP | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | frame_styles;
constexpr DWORD supported_ex_styles = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;

}  // namespace

State& state() {
    return state_slot().get();
}

Window* find_window(HWND handle) {
    // Unlike state(), this gives nullptr rather than raising when no driver is installed. Handle 0
    // is never a window.
    if (!state_slot().installed() || handle == 0) return nullptr;
    auto& windows = state_slot().get().windows;
    auto it = windows.find(handle);
    return it == windows.end() ? nullptr : &it->second;
}

HWND top_level_of(HWND handle) {
    // Stops with 0 when a parent is not one of ours.
    while (Window* w = find_window(handle)) {
        if (w->parent == 0) return handle;
        handle = w->parent;
    }
    return 0;
}

bool is_inside(HWND handle, HWND window) {
    // Starts at handle itself, so a window lies inside itself; the walk stops at another program's
    // parent.
    for (Window* w = find_window(handle); w; w = find_window(w->parent))
        if (w->handle == window) return true;
    return false;
}

bool is_viewable(HWND handle) {
    Window* w = find_window(handle);
    if (!w) return false;
    // A parent belonging to another program ends the walk and counts as shown.
    for (; w; w = find_window(w->parent))
        if (!w->visible) return false;
    return true;
}

LRESULT send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_window(window);
    if (!w || !w->procedure) return 0;
    // The procedure is copied first because the handler may erase this window from the table.
    WNDPROC procedure = w->procedure;
    return procedure(window, message, wParam, lParam);
}

void set_visible(HWND window, bool visible, bool activate) {
    auto& s = state();
    Window* w = find_window(window);
    if (!w) return;
    bool top_level = w->parent == 0;
    bool newly_shown = visible && !w->visible;
    // Showing never takes activation away from another program, except for a
    // top-level window that comes up new, as a program's first window does.
    bool take_focus = visible && activate && top_level && (newly_shown || s.active != 0);
    // Nothing is sent to the driver when the visibility stays as it is and no activation is asked
    // for.
    if (w->visible == visible && !take_focus) return;
    w->visible = visible;
    s.driver->show_window(window, visible, take_focus);
}

void set_place(HWND window, int x, int y, int width, int height) {
    Window* w = find_window(window);
    if (!w) return;
    // Negative sizes become 0.
    width = std::max(width, 0);
    height = std::max(height, 0);
    bool resized = width != w->width || height != w->height;
    if (x == w->x && y == w->y && !resized) return;
    // The place is recorded before the driver call, which keeps on_resized from sending a second
    // WM_SIZE for the driver's echo.
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    state().driver->place_window(window, x, y, width, height);
    // WM_SIZE is sent only when the size changed, after the driver has placed the window.
    if (resized) send(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
}

void destroy_tree(HWND window, bool tell_driver) {
    Window* w = find_window(window);
    // destroying blocks a second destruction that starts from inside a WM_DESTROY handler.
    if (!w || w->destroying) return;
    std::vector<HWND> doomed = subtree(window);
    for (HWND h : doomed)
        if (Window* d = find_window(h)) d->destroying = true;
    // WM_DESTROY goes to each parent before its children. The windows stay in the table until
    // every handler has run.
    for (HWND h : doomed) send(h, WM_DESTROY, 0, 0);
    // Only the root of the tree goes to the driver, and only after all handlers have run.
    if (tell_driver && has_display_driver()) state().driver->destroy_window(window);
    for (HWND h : doomed) forget(h);
}

}  // namespace velmarin::platform::user32

namespace velmarin::platform {

void install_display_driver(std::unique_ptr<DisplayDriver> driver) {
    // A null driver is passed on as a null state.
    user32::state_slot().install(driver ? std::make_unique<user32::State>(std::move(driver))
                                        : nullptr);
}

DisplayDriver& display_driver() {
    return *user32::state().driver;
}

bool has_display_driver() {
    return user32::state_slot().installed();
}

Dpi display_dpi() {
    return display_driver().dpi();
}

bool set_window_icon(HWND window, int width, int height, const std::uint8_t* rgb, int stride) {
    // The stride is in bytes and must hold three bytes for each pixel of a row.
    if (!user32::find_window(window) || width <= 0 || height <= 0 || !rgb || stride < width * 3) {
        return fail_loudly("set_window_icon", "not a window of ours, or no pixels", false);
    }
    display_driver().set_icon(window, width, height, rgb, stride);
    return true;
}

}  // namespace velmarin::platform

using namespace velmarin::platform;
using namespace velmarin::platform::user32;

WORD RegisterClassA(const WNDCLASSA* windowClass) {
    auto& s = state();
    if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName ||
        !*windowClass->lpszClassName) {
        return fail_loudly("RegisterClassA", "a class needs a name and a procedure", 0);
    }
    if (windowClass->style != 0) {
        return fail_loudly("RegisterClassA", "class styles are not supported", 0);
    }
    // A name already registered, in any letter case, gives 0 without fail_loudly.
    if (find_class(windowClass->lpszClassName)) return 0;
    s.classes.push_back({windowClass->lpszClassName, windowClass->lpfnWndProc});
    // Example: the first class gets 0xC000 and the second 0xC001.
    return static_cast<WORD>(0xC000 + s.classes.size() - 1);
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent) {
    auto& s = state();
    const WindowClass* cls = className ? find_class(className) : nullptr;
    if (!cls) {
        return fail_loudly("CreateWindowExA", "no such window class", 0);
    }
    if ((style & ~supported_styles) || (exStyle & ~supported_ex_styles)) {
        return fail_loudly("CreateWindowExA", "unsupported window style", 0);
    }
    bool child = (style & WS_CHILD) != 0;
    // A child may only have WS_CHILD, WS_VISIBLE and the clip styles.
    if (child && ((style & (WS_POPUP | frame_styles)) || exStyle)) {
        return fail_loudly("CreateWindowExA",
                           "a child window takes no frame, popup or extended style", 0);
    }
    if (child && parent == 0) {
        return fail_loudly("CreateWindowExA", "a child window needs a parent", 0);
    }
    if (!child && parent != 0) {
        return fail_loudly("CreateWindowExA", "owned top-level windows are not supported", 0);
    }
    // The parent may be another program's window that the driver knows; an unknown parent gives 0
    // without fail_loudly.
    if (child && !find_window(parent) && !s.driver->is_window(parent)) return 0;

    WindowSpec spec;
    spec.parent = parent;
    spec.x = x;
    spec.y = y;
    spec.width = std::max(width, 0);
    spec.height = std::max(height, 0);
    spec.caption = windowName ? windowName : "";
    spec.class_name = cls->name;
    // WS_THICKFRAME wins over WS_CAPTION; with neither, the spec keeps its default frame.
    if (style & WS_THICKFRAME)
        spec.frame = Frame::sizable;
    else if (style & WS_CAPTION)
        spec.frame = Frame::fixed;
    // As on Windows, the buttons come with the window menu or not at all.
    if (style & WS_SYSMENU)
        spec.buttons = {.close = true,
                        .minimize = (style & WS_MINIMIZEBOX) != 0,
                        .maximize = (style & WS_MAXIMIZEBOX) != 0};
    spec.skip_taskbar = (exStyle & WS_EX_TOOLWINDOW) != 0;
    spec.topmost = (exStyle & WS_EX_TOPMOST) != 0;
    HWND handle = s.driver->create_window(spec);
    if (handle == 0) return 0;

    Window w;
    w.handle = handle;
    w.parent = parent;
    w.procedure = cls->procedure;
    // WS_VISIBLE is not kept in style; visible holds it, and GetWindowLongA adds it back.
    w.style = style & ~WS_VISIBLE;
    w.ex_style = exStyle;
    w.x = x;
    w.y = y;
    w.width = spec.width;
    w.height = spec.height;
    // The window enters the table before it is shown, because set_visible looks it up there.
    s.windows[handle] = w;
    if (style & WS_VISIBLE) set_visible(handle, true, true);
    return handle;
}

BOOL DestroyWindow(HWND window) {
    Window* w = find_window(window);
    // FALSE for a window already being destroyed, so a WM_DESTROY handler cannot start the same
    // destruction again.
    if (!w || w->destroying) return FALSE;
    destroy_tree(window, true);
    return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
    Window* w = find_window(window);
    if (!w) {
        return fail_loudly("ShowWindow", "not a window of ours", FALSE);
    }
    // The result is the visibility before the command, also for an unsupported command.
    BOOL was_visible = w->visible ? TRUE : FALSE;
    switch (command) {
        case SW_HIDE:
            set_visible(window, false, false);
            break;
        case SW_SHOWNORMAL:
        case SW_SHOW:
            set_visible(window, true, true);
            break;
        case SW_SHOWMAXIMIZED: {
            ScreenSize screen = state().driver->screen_size();
            // Only a top-level window is stretched over the screen from 0, 0; a child is just
            // shown.
            if (w->parent == 0) set_place(window, 0, 0, screen.width, screen.height);
            set_visible(window, true, true);
            break;
        }
        case SW_SHOWNOACTIVATE:
        case SW_SHOWNA:
            set_visible(window, true, false);
            break;
        default:
            return fail_loudly("ShowWindow", "unsupported show command", was_visible);
    }
    return was_visible;
}

BOOL IsWindowVisible(HWND window) {
    // A window counts as visible only when its parents of ours are shown too.
    return is_viewable(window) ? TRUE : FALSE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    if (!find_window(window)) {
        return fail_loudly("MoveWindow", "not a window of ours", FALSE);
    }
    set_place(window, x, y, width, height);
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    constexpr UINT supported = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW |
                               SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_HIDEWINDOW |
                               SWP_NOOWNERZORDER | SWP_NOSENDCHANGING;
    if (flags & ~supported) {
        return fail_loudly("SetWindowPos", "unsupported flags", FALSE);
    }
    if ((flags & SWP_SHOWWINDOW) && (flags & SWP_HIDEWINDOW)) {
        return fail_loudly("SetWindowPos", "show and hide at once", FALSE);
    }
    bool restack = !(flags & SWP_NOZORDER);
    if (restack && insertAfter != HWND_TOP && insertAfter != HWND_BOTTOM &&
        insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST) {
        return fail_loudly("SetWindowPos", "placing behind a given window is not supported", FALSE);
    }
    Window* w = find_window(window);
    if (!w) {
        return fail_loudly("SetWindowPos", "not a window of ours", FALSE);
    }
    auto& driver = *state().driver;
    bool top_level = w->parent == 0;

    if (restack) {
        // TOPMOST and NOTOPMOST change the topmost setting only for top-level windows.
        if (top_level && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
            bool topmost = insertAfter == HWND_TOPMOST;
            w->ex_style = topmost ? (w->ex_style | WS_EX_TOPMOST) : (w->ex_style & ~WS_EX_TOPMOST);
            driver.set_topmost(window, topmost);
        }
        // BOTTOM lowers the window. TOP and TOPMOST raise it, also for a child, and NOTOPMOST
        // leaves the stacking alone.
        if (insertAfter == HWND_BOTTOM)
            driver.restack_window(window, DisplayDriver::Stack::bottom);
        else if (insertAfter != HWND_NOTOPMOST)
            driver.restack_window(window, DisplayDriver::Stack::top);
    }
    // The window is placed when moving or sizing is allowed; the value not given comes from the
    // recorded place.
    if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
        int nx = (flags & SWP_NOMOVE) ? w->x : x;
        int ny = (flags & SWP_NOMOVE) ? w->y : y;
        int nw = (flags & SWP_NOSIZE) ? w->width : width;
        int nh = (flags & SWP_NOSIZE) ? w->height : height;
        set_place(window, nx, ny, nw, nh);
    }
    // Without a show or hide, activation is asked for only while we are active and the window is
    // not already active. It never takes activation from another program.
    bool activate = !(flags & SWP_NOACTIVATE);
    if (flags & SWP_SHOWWINDOW)
        set_visible(window, true, activate);
    else if (flags & SWP_HIDEWINDOW)
        set_visible(window, false, false);
    else if (activate && top_level && state().active != 0 && state().active != window)
        driver.activate_window(window);
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    if (!rect) return FALSE;
    // Our windows are answered from the table, and other programs' windows from the driver.
    if (Window* w = find_window(window)) {
        *rect = {0, 0, w->width, w->height};
        return TRUE;
    }
    int width = 0;
    int height = 0;
    if (window == 0 || !state().driver->client_size(window, width, height)) return FALSE;
    *rect = {0, 0, width, height};
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    POINT origin{};
    RECT client{};
    if (!rect || !GetClientRect(window, &client) || !state().driver->screen_origin(window, origin))
        return FALSE;
    *rect = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    return TRUE;
}

HWND SetParent(HWND child, HWND newParent) {
    auto& s = state();
    Window* w = find_window(child);
    if (!w) {
        return fail_loudly("SetParent", "only a window of ours can move", 0);
    }
    // The driver's root window means becoming top-level.
    if (newParent == s.driver->root_window()) newParent = 0;
    // Parenting a window to something inside itself gives 0.
    if (newParent != 0 && is_inside(newParent, child)) return 0;
    if (newParent != 0 && !find_window(newParent) && !s.driver->is_window(newParent)) return 0;
    HWND old = w->parent;
    if (!s.driver->set_parent(child, newParent, w->x, w->y)) return 0;
    // The entry is looked up again after the driver call and is updated only if it still exists.
    if (Window* moved = find_window(child)) moved->parent = newParent;
    // A top-level window reports the root window as its old parent.
    return old != 0 ? old : s.driver->root_window();
}

HWND GetParent(HWND window) {
    Window* w = find_window(window);
    return w ? w->parent : 0;
}

BOOL IsWindow(HWND window) {
    if (window == 0) return FALSE;
    if (find_window(window)) return TRUE;
    return state().driver->is_window(window) ? TRUE : FALSE;
}

HWND FindWindowA(const char* className, const char* windowName) {
    if (className || !windowName) {
        return fail_loudly("FindWindowA",
                           "only a search by caption, with a null class name, is supported", 0);
    }
    return state().driver->find_top_level(windowName);
}

LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value) {
    Window* w = find_window(window);
    if (!w) {
        return fail_loudly("SetWindowLongA", "not a window of ours", 0);
    }
    switch (index) {
        case GWL_WNDPROC: {
            if (value == 0) {
                return fail_loudly("SetWindowLongA", "a window needs a procedure", 0);
            }
            LONG_PTR old = reinterpret_cast<LONG_PTR>(w->procedure);
            w->procedure = reinterpret_cast<WNDPROC>(value);
            return old;
        }
        case GWL_USERDATA:
            return std::exchange(w->user_data, value);
        case GWL_EXSTYLE: {
            DWORD wanted = static_cast<DWORD>(value);
            // Only the WS_EX_TOOLWINDOW bit may differ. Example: after SetWindowPos set
            // WS_EX_TOPMOST, a value without it fails.
            if ((wanted ^ w->ex_style) & ~WS_EX_TOOLWINDOW) {
                return fail_loudly("SetWindowLongA",
                                   "only WS_EX_TOOLWINDOW can change after creation", 0);
            }
            DWORD old = w->ex_style;
            w->ex_style = wanted;
            // The taskbar setting goes to the driver only for a top-level window whose tool-window
            // bit changed.
            if (w->parent == 0 && ((wanted ^ old) & WS_EX_TOOLWINDOW))
                state().driver->set_skip_taskbar(window, (wanted & WS_EX_TOOLWINDOW) != 0);
            return old;
        }
        default:
            return fail_loudly("SetWindowLongA", "unsupported index", 0);
    }
}

LONG_PTR GetWindowLongA(HWND window, int index) {
    Window* w = find_window(window);
    if (!w) return 0;
    switch (index) {
        case GWL_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->procedure);
        case GWL_USERDATA:
            return w->user_data;
        case GWL_STYLE:
            // WS_VISIBLE is added from the visible flag.
            return static_cast<LONG_PTR>(w->style | (w->visible ? WS_VISIBLE : 0));
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(w->ex_style);
        default:
            return fail_loudly("GetWindowLongA", "unsupported index", 0);
    }
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) {
    // A null procedure gives 0.
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

LRESULT CallWindowProcA(LONG_PTR procedure, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) {
    return CallWindowProcA(reinterpret_cast<WNDPROC>(procedure), window, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_MOUSEWHEEL:
            // Unhandled wheel turns go up to the parent, as on Windows.
            if (Window* w = find_window(window); w && find_window(w->parent))
                return send(w->parent, message, wParam, lParam);
            return 0;
        case WM_ACTIVATE:
            // Activation restores the remembered focus through focus_on_activation; a procedure
            // that handles WM_ACTIVATE itself skips that.
            if (LOWORD(wParam) != WA_INACTIVE) focus_on_activation(window);
            return 0;
        case WM_PAINT:
            // Clears the pending paint; without it, take_message would give WM_PAINT again and
            // again.
            ValidateRect(window, nullptr);
            return 0;
        default:
            return 0;
    }
}

int GetSystemMetrics(int index) {
    // The screen size is asked for before the index is checked.
    ScreenSize screen = state().driver->screen_size();
    switch (index) {
        case SM_CXSCREEN:
            return screen.width;
        case SM_CYSCREEN:
            return screen.height;
        default:
            return fail_loudly("GetSystemMetrics", "unsupported index", 0);
    }
}
