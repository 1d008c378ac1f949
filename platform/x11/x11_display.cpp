// The X11 display driver: the connection, our windows and the requests
// user32 makes of them, other programs' windows, the pointer and the screen.
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "velmarin/platform/error.h"
#include "velmarin/x11/display.h"
#include "x11_error_trap.h"
#include "x11_process_name.h"
#include "x11_window_tree.h"

namespace velmarin::x11 {
namespace {

// The _MOTIF_WM_HINTS record: flags, functions, decorations, input mode,
// status.
constexpr long mwm_hints_functions = 1;
constexpr long mwm_hints_decorations = 2;
constexpr long mwm_func_resize = 2;
constexpr long mwm_func_move = 4;
constexpr long mwm_func_minimize = 8;
constexpr long mwm_func_maximize = 16;
constexpr long mwm_func_close = 32;
constexpr long mwm_decor_border = 2;
constexpr long mwm_decor_resize = 4;
constexpr long mwm_decor_title = 8;
constexpr long mwm_decor_menu = 16;
constexpr long mwm_decor_minimize = 32;
constexpr long mwm_decor_maximize = 64;

XVisualInfo choose_visual(::Display* display, int screen) {
    if (const auto gl = gl_window_visual(display, screen)) return *gl;
    XVisualInfo fallback{};
    fallback.visual = DefaultVisual(display, screen);
    fallback.visualid = XVisualIDFromVisual(fallback.visual);
    fallback.screen = screen;
    fallback.depth = DefaultDepth(display, screen);
    return fallback;
}

Cursor make_blank_cursor(::Display* display, Window root) {
    char nothing = 0;
    Pixmap bitmap = XCreateBitmapFromData(display, root, &nothing, 1, 1);
    XColor black{};
    Cursor cursor = XCreatePixmapCursor(display, bitmap, bitmap, &black, &black, 0, 0);
    XFreePixmap(display, bitmap);
    return cursor;
}

// The bytes of a text property, whatever its type; empty when there is none.
std::string read_text_property(::Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, property, 0, 4096, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 8)
        text.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return text;
}

// The desktop's chosen resolution, where it has set one, wins over the
// screen's physical size. Xft.dpi is read as Xft itself reads it, through
// Xlib's resource defaults: the server's resource list (else ~/.Xdefaults),
// then the file XENVIRONMENT names.
platform::Dpi read_dpi(::Display* display, int screen) {
    if (const char* resource = XGetDefault(display, "Xft", "dpi")) {
        const double xft_dpi = std::strtod(resource, nullptr);
        if (xft_dpi > 0) return {xft_dpi, xft_dpi};
    }
    auto per_inch = [](int pixels, int millimetres) {
        return millimetres > 0 ? std::round(pixels * 25.4 / millimetres) : 96.0;
    };
    return {per_inch(DisplayWidth(display, screen), DisplayWidthMM(display, screen)),
            per_inch(DisplayHeight(display, screen), DisplayHeightMM(display, screen))};
}

// The display whose windows the handler below knows: the program has one.
X11Display* handling_display = nullptr;

// A window of ours that another client destroys is gone before its
// DestroyNotify has been read, and a request made on it meanwhile (a frame's
// swap) fails, as it must; that is no fault of ours to report. Any other
// error outside a trap is.
int on_error_outside_traps(::Display* display, XErrorEvent* error) {
    const bool window_gone = error->error_code == BadWindow || error->error_code == BadDrawable;
    if (window_gone && handling_display && handling_display->holds(error->resourceid)) return 0;
    return report_stray_error(display, error);
}

}  // namespace

X11Display::X11Display(::Display* display)
    : display_(display),
      screen_(DefaultScreen(display)),
      root_(RootWindow(display, screen_)),
      visual_(choose_visual(display, screen_)),
      colormap_(XCreateColormap(display, root_, visual_.visual, AllocNone)),
      blank_cursor_(make_blank_cursor(display, root_)) {
    handling_display = this;
    XSetErrorHandler(&on_error_outside_traps);
    atoms_ = Atoms::intern(display_);
    // Held keys come as presses only, without a release before each repeat.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display_, True, &supported);
    has_window_manager_ = window_manager_running();
    has_fullscreen_ =
        has_window_manager_ && window_manager_supports(atoms_.net_wm_state_fullscreen);
}

X11Display::~X11Display() {
    if (handling_display == this) handling_display = nullptr;
    XFreeCursor(display_, blank_cursor_);
    XFreeColormap(display_, colormap_);
    XCloseDisplay(display_);
}

X11Display::Ours* X11Display::ours(Window window) {
    auto it = ours_.find(window);
    return it == ours_.end() ? nullptr : &it->second;
}

long X11Display::event_mask(bool top_level) const {
    // Keys and focus only on top-level windows: a child of ours that lies in
    // another program's window must not take that program's keys.
    long mask = ExposureMask | StructureNotifyMask | PointerMotionMask | ButtonPressMask;
    if (top_level) mask |= KeyPressMask | KeyReleaseMask | FocusChangeMask;
    return mask;
}

bool X11Display::window_manager_running() {
    ErrorTrap trap(display_);
    auto check = [&](Window w) -> Window {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        Window found = 0;
        if (XGetWindowProperty(display_, w, atoms_.net_supporting_wm_check, 0, 1, False, XA_WINDOW,
                               &type, &format, &count, &after, &data) == Success &&
            data && count == 1 && format == 32)
            found = *reinterpret_cast<Window*>(data);
        if (data) XFree(data);
        return found;
    };
    Window wm = check(root_);
    return wm != 0 && check(wm) == wm && !trap.failed();
}

// Whether the running window manager lists the hint in _NET_SUPPORTED.
bool X11Display::window_manager_supports(Atom hint) {
    // Window managers list a few hundred hints at most.
    constexpr long most = 4096;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool listed = false;
    if (XGetWindowProperty(display_, root_, atoms_.net_supported, 0, most, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        listed = std::find(atoms, atoms + count, hint) != atoms + count;
    }
    if (data) XFree(data);
    return listed;
}

HWND X11Display::create_window(const platform::WindowSpec& spec) {
    bool top_level = spec.parent == 0;
    Window parent = top_level ? root_ : static_cast<Window>(spec.parent);
    XSetWindowAttributes attributes{};
    attributes.colormap = colormap_;
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;
    attributes.event_mask = event_mask(top_level);
    attributes.cursor = pointer_hidden_ ? blank_cursor_ : None;
    unsigned long mask = CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask | CWCursor;

    ErrorTrap trap(display_);
    Window window = XCreateWindow(display_, parent, spec.x, spec.y,
                                  static_cast<unsigned>(std::max(spec.width, 1)),
                                  static_cast<unsigned>(std::max(spec.height, 1)), 0, visual_.depth,
                                  InputOutput, visual_.visual, mask, &attributes);
    if (trap.failed()) return 0;

    Ours o;
    o.parent = top_level ? 0 : parent;
    o.width = spec.width;
    o.height = spec.height;
    o.frame = spec.frame;
    o.topmost = spec.topmost;
    o.skip_taskbar = spec.skip_taskbar;
    o.fullscreen = top_level && covers_screen(o, spec.x, spec.y);
    ours_[window] = o;
    // Every window of ours, children too, takes close requests as messages
    // rather than being killed.
    XSetWMProtocols(display_, window, &atoms_.wm_delete_window, 1);
    set_caption(window, spec.caption);
    if (top_level) set_top_level_hints(window, spec);
    return static_cast<HWND>(window);
}

void X11Display::set_top_level_hints(Window window, const platform::WindowSpec& spec) {
    std::string name = "velmarin";
    std::string cls = spec.class_name.empty() ? "Velmarin" : spec.class_name;
    XClassHint class_hint{name.data(), cls.data()};
    XSetClassHint(display_, window, &class_hint);
    name_process(display_, window, atoms_.net_wm_pid);
    Ours& o = *ours(window);
    set_size_hints(window, o, spec.x, spec.y);

    // A frame offers what the window asks for and nothing else: a window
    // manager takes a missing functions word as leave to offer everything.
    long hints[5] = {mwm_hints_decorations, 0, 0, 0, 0};
    if (spec.frame != platform::Frame::none) {
        long functions = mwm_func_move;
        long decorations = mwm_decor_border | mwm_decor_title | mwm_decor_menu;
        if (spec.frame == platform::Frame::sizable) {
            functions |= mwm_func_resize;
            decorations |= mwm_decor_resize;
        }
        if (spec.buttons.close) functions |= mwm_func_close;
        if (spec.buttons.minimize) {
            functions |= mwm_func_minimize;
            decorations |= mwm_decor_minimize;
        }
        if (spec.buttons.maximize) {
            functions |= mwm_func_maximize;
            decorations |= mwm_decor_maximize;
        }
        hints[0] |= mwm_hints_functions;
        hints[1] = functions;
        hints[2] = decorations;
    }
    XChangeProperty(display_, window, atoms_.motif_wm_hints, atoms_.motif_wm_hints, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
    write_state(window, o);
}

void X11Display::set_size_hints(Window window, const Ours& o, int x, int y) {
    XSizeHints hints{};
    // Static gravity: the place user32 gives is that of the client area,
    // whatever frame a window manager adds around it.
    hints.flags = USPosition | USSize | PWinGravity;
    hints.x = x;
    hints.y = y;
    hints.width = std::max(o.width, 1);
    hints.height = std::max(o.height, 1);
    hints.win_gravity = StaticGravity;
    if (o.frame == platform::Frame::fixed) {
        hints.flags |= PMinSize | PMaxSize;
        hints.min_width = hints.max_width = hints.width;
        hints.min_height = hints.max_height = hints.height;
    }
    XSetWMNormalHints(display_, window, &hints);
}

// A window without a frame that lies over the whole screen is the program's
// full-screen window: a window manager keeps panels above a plain window of
// that size, or shrinks it to the space they leave, unless asked for the
// full-screen state.
bool X11Display::covers_screen(const Ours& o, int x, int y) {
    const platform::ScreenSize screen = screen_size();
    return o.frame == platform::Frame::none && x <= 0 && y <= 0 && x + o.width >= screen.width &&
           y + o.height >= screen.height;
}

// The _NET_WM_STATE property, as a window manager reads it when the window
// maps.
void X11Display::write_state(Window window, const Ours& o) {
    std::vector<Atom> states;
    if (o.topmost) states.push_back(atoms_.net_wm_state_above);
    if (o.fullscreen && has_fullscreen_) states.push_back(atoms_.net_wm_state_fullscreen);
    if (o.skip_taskbar) states.push_back(atoms_.net_wm_state_skip_taskbar);
    XChangeProperty(display_, window, atoms_.net_wm_state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states.data()),
                    static_cast<int>(states.size()));
}

// A state change of a window being mapped goes to the window manager as a
// request; until the window is seen mapped the property is written too, for
// a window manager that has not yet taken the window on. Without a window
// manager the property is all there is.
void X11Display::change_state(Window window, Atom state, bool on) {
    Ours& o = *ours(window);
    if (!o.mapped || !has_window_manager_) write_state(window, o);
    if (has_window_manager_ && o.map_requested) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = atoms_.net_wm_state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = on ? 1 : 0;
        e.xclient.data.l[1] = static_cast<long>(state);
        e.xclient.data.l[3] = 1;  // a normal application
        XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
}

void X11Display::destroy_window(HWND window) {
    Window w = static_cast<Window>(window);
    if (!ours(w)) return;
    std::vector<Window> doomed{w};
    for (std::size_t i = 0; i < doomed.size(); ++i)
        for (const auto& [handle, o] : ours_)
            if (o.parent == doomed[i]) doomed.push_back(handle);
    for (Window d : doomed) {
        ours_.erase(d);
        if (reported_active_ == d) reported_active_ = 0;
    }
    // It may have gone already with another program's window it lay in.
    ErrorTrap trap(display_);
    XDestroyWindow(display_, w);
}

void X11Display::show_window(HWND window, bool visible, bool activate) {
    Window w = static_cast<Window>(window);
    Ours* o = ours(w);
    if (!o) return;
    if (!visible) {
        o->activate_on_map = false;
        o->map_requested = false;
        XUnmapWindow(display_, w);
        return;
    }
    // A window manager drops the state of a window it no longer manages and
    // reads it afresh at each mapping.
    if (o->parent == 0 && !o->map_requested) write_state(w, *o);
    o->map_requested = true;
    if (activate && o->parent == 0) {
        if (o->mapped)
            request_activation(w);
        else
            o->activate_on_map = true;
    }
    XMapWindow(display_, w);
    XFlush(display_);
}

void X11Display::place_window(HWND window, int x, int y, int width, int height) {
    Window w = static_cast<Window>(window);
    Ours* o = ours(w);
    if (!o) return;
    o->width = width;
    o->height = height;
    const bool fullscreen = o->parent == 0 && covers_screen(*o, x, y);
    auto change_fullscreen = [&] {
        o->fullscreen = fullscreen;
        if (has_fullscreen_) change_state(w, atoms_.net_wm_state_fullscreen, fullscreen);
    };
    // Out of the full-screen state before the move, so the window manager
    // does not put back the place it had before; into it after.
    if (o->fullscreen && !fullscreen) change_fullscreen();
    if (o->parent == 0) set_size_hints(w, *o, x, y);
    o->configure_serial = NextRequest(display_);
    XMoveResizeWindow(display_, w, x, y, static_cast<unsigned>(std::max(width, 1)),
                      static_cast<unsigned>(std::max(height, 1)));
    if (fullscreen && !o->fullscreen) change_fullscreen();
    XFlush(display_);
}

void X11Display::restack_window(HWND window, Stack where) {
    Window w = static_cast<Window>(window);
    if (!ours(w)) return;
    if (where == Stack::top)
        XRaiseWindow(display_, w);
    else
        XLowerWindow(display_, w);
    XFlush(display_);
}

X11Display::Ours* X11Display::top_level(HWND window) {
    Ours* o = ours(static_cast<Window>(window));
    return o && o->parent == 0 ? o : nullptr;
}

void X11Display::set_topmost(HWND window, bool topmost) {
    Ours* o = top_level(window);
    if (!o) return;
    o->topmost = topmost;
    // The window manager keeps an active full-screen window above every
    // other one, panels included. Asked for the above state as well, some
    // (IceWM) move it into their layer of windows kept above, which lies
    // below their panels; so for a full-screen window the state goes only
    // where the window manager reads it when the window maps.
    if (o->fullscreen && has_fullscreen_) {
        if (!o->mapped) write_state(window, *o);
    } else {
        change_state(window, atoms_.net_wm_state_above, topmost);
    }
    // With no window manager nothing keeps a window above; raising it now is
    // what can be done.
    if (!has_window_manager_ && topmost) XRaiseWindow(display_, window);
    XFlush(display_);
}

void X11Display::set_skip_taskbar(HWND window, bool skip) {
    Ours* o = top_level(window);
    if (!o) return;
    o->skip_taskbar = skip;
    change_state(window, atoms_.net_wm_state_skip_taskbar, skip);
    XFlush(display_);
}

void X11Display::set_caption(Window w, std::string_view caption) {
    auto bytes = reinterpret_cast<const unsigned char*>(caption.data());
    int length = static_cast<int>(caption.size());
    bool ascii = std::all_of(caption.begin(), caption.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    XChangeProperty(display_, w, atoms_.net_wm_name, atoms_.utf8_string, 8, PropModeReplace, bytes,
                    length);
    XChangeProperty(display_, w, XA_WM_NAME, ascii ? XA_STRING : atoms_.utf8_string, 8,
                    PropModeReplace, bytes, length);
    XFlush(display_);
}

bool X11Display::set_parent(HWND window, HWND parent, int x, int y) {
    Window w = static_cast<Window>(window);
    Ours* o = ours(w);
    if (!o) return false;
    Window new_parent = parent ? static_cast<Window>(parent) : root_;
    ErrorTrap trap(display_);
    XReparentWindow(display_, w, new_parent, x, y);
    if (trap.failed()) return false;
    bool was_top_level = o->parent == 0;
    o->parent = parent ? new_parent : 0;
    if (was_top_level != (o->parent == 0)) XSelectInput(display_, w, event_mask(o->parent == 0));
    return true;
}

void X11Display::activate_window(HWND window) {
    Ours* o = top_level(window);
    if (!o) return;
    if (o->mapped)
        request_activation(window);
    else
        o->activate_on_map = true;
}

void X11Display::request_activation(Window window) {
    if (has_window_manager_) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = atoms_.net_active_window;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1;  // a normal application
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(display_);
        return;
    }
    ErrorTrap trap(display_);
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
}

void X11Display::set_icon(HWND window, int width, int height, const std::uint8_t* rgb, int stride) {
    Window w = static_cast<Window>(window);
    if (!ours(w)) return;
    // Format-32 property data is an array of longs, whatever their width.
    std::vector<unsigned long> data;
    data.reserve(2 + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    data.push_back(static_cast<unsigned long>(width));
    data.push_back(static_cast<unsigned long>(height));
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* p = rgb + static_cast<std::ptrdiff_t>(row) * stride;
        for (int col = 0; col < width; ++col, p += 3)
            data.push_back(0xFF000000ul | (static_cast<unsigned long>(p[0]) << 16) |
                           (static_cast<unsigned long>(p[1]) << 8) | p[2]);
    }
    XChangeProperty(display_, w, atoms_.net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
    XFlush(display_);
}

void X11Display::set_pointer_hidden(bool hidden) {
    pointer_hidden_ = hidden;
    // An invisible pointer over each window of ours: the pointer hides where
    // the program is, and nowhere else.
    ErrorTrap trap(display_);
    for (const auto& [window, o] : ours_) {
        if (hidden)
            XDefineCursor(display_, window, blank_cursor_);
        else
            XUndefineCursor(display_, window);
    }
}

bool X11Display::is_window(HWND window) {
    if (window == 0) return false;
    ErrorTrap trap(display_);
    XWindowAttributes attributes;
    Status ok = XGetWindowAttributes(display_, static_cast<Window>(window), &attributes);
    return ok != 0 && !trap.failed();
}

bool X11Display::client_size(HWND window, int& width, int& height) {
    if (window == 0) return false;
    ErrorTrap trap(display_);
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned int w = 0;
    unsigned int h = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (!XGetGeometry(display_, static_cast<Window>(window), &root, &x, &y, &w, &h, &border,
                      &depth) ||
        trap.failed())
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool X11Display::screen_origin(HWND window, POINT& origin) {
    if (window == 0) return false;
    ErrorTrap trap(display_);
    int x = 0;
    int y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display_, static_cast<Window>(window), root_, 0, 0, &x, &y,
                               &child) ||
        trap.failed())
        return false;
    origin = {x, y};
    return true;
}

bool X11Display::caption_matches(Window window, std::string_view caption) {
    return platform::equal_ignoring_ascii_case(
               read_text_property(display_, window, atoms_.net_wm_name), caption) ||
           platform::equal_ignoring_ascii_case(read_text_property(display_, window, XA_WM_NAME),
                                               caption);
}

HWND X11Display::find_top_level(std::string_view caption) {
    // Any of these windows may vanish while we look; the trap keeps that a
    // miss.
    ErrorTrap trap(display_);
    for (Window top : children_of(display_, root_)) {
        if (caption_matches(top, caption)) return static_cast<HWND>(top);
        // A reparenting window manager puts each client into a frame of its
        // own, sometimes inside a wrapper or two: the client is marked by
        // WM_STATE.
        if (has_wm_state(display_, atoms_.wm_state, top)) continue;
        if (const Window client = client_below(display_, atoms_.wm_state, top);
            client != 0 && caption_matches(client, caption))
            return static_cast<HWND>(client);
    }
    return 0;
}

POINT X11Display::pointer_position() {
    Window root = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    XQueryPointer(display_, root_, &root, &child, &root_x, &root_y, &x, &y, &mask);
    return {root_x, root_y};
}

void X11Display::warp_pointer(int x, int y) {
    XWarpPointer(display_, None, root_, 0, 0, 0, 0, x, y);
    XFlush(display_);
}

platform::ScreenSize X11Display::screen_size() {
    return {DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)};
}

platform::Dpi X11Display::dpi() {
    // Read once: every twips conversion asks for it.
    if (!dpi_) dpi_ = read_dpi(display_, screen_);
    return *dpi_;
}

std::int64_t X11Display::now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<X11Display> open_display(const char* name) {
    ::Display* display = XOpenDisplay(name);
    if (!display) {
        const char* wanted = name ? name : std::getenv("DISPLAY");
        std::string text = wanted && *wanted
                               ? "cannot open the X display \"" + std::string(wanted) + "\""
                               : std::string("no X display: DISPLAY is not set");
        throw RuntimeError(ErrorNumber::device_io_error, text);
    }
    return std::make_unique<X11Display>(display);
}

platform::Dpi resolution(::Display* connection) {
    return read_dpi(connection, DefaultScreen(connection));
}

std::optional<XVisualInfo> gl_window_visual(::Display* display, int screen) {
    int error_base = 0;
    int event_base = 0;
    if (!glXQueryExtension(display, &error_base, &event_base)) return std::nullopt;
    int attributes[] = {GLX_RGBA,
                        GLX_DOUBLEBUFFER,
                        GLX_DEPTH_SIZE,
                        24,
                        GLX_RED_SIZE,
                        8,
                        GLX_GREEN_SIZE,
                        8,
                        GLX_BLUE_SIZE,
                        8,
                        None};
    XVisualInfo* found = glXChooseVisual(display, screen, attributes);
    if (!found) return std::nullopt;
    XVisualInfo result = *found;
    XFree(found);
    return result;
}

}  // namespace velmarin::x11
