#include "velmarin/x11/x11_gl.h"

#include <GL/glx.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <optional>

#include "velmarin/platform/refusal.h"
#include "velmarin/x11/display.h"
#include "x11_error_trap.h"

namespace velmarin::x11 {

// A visual of the screen; whether GL can draw with it and its description are
// asked of GLX only when first needed, since each answer is a search of
// GLX's own list.
struct X11GlDriver::Config {
    XVisualInfo visual;
    std::optional<bool> usable;
    std::optional<platform::PixelFormatDescription> description;
};

struct X11GlDriver::Screen {
    std::vector<Config> visuals;  // in the server's order
};

namespace {

int shift_of(unsigned long mask) {
    return mask == 0 ? 0 : std::countr_zero(mask);
}

int glx_attribute(Display* display, XVisualInfo& visual, int attribute) {
    int value = 0;
    if (glXGetConfig(display, &visual, attribute, &value) != 0) return 0;
    return value;
}

// Whether the visual is a pixel format: GL draws with it. Overlay planes and
// multisampling have no place in a pixel format, so such visuals are left
// out.
bool glx_usable(Display* display, XVisualInfo& visual) {
    auto get = [&](int attribute) { return glx_attribute(display, visual, attribute); };
    return get(GLX_USE_GL) && get(GLX_LEVEL) == 0 && get(GLX_SAMPLES) <= 0;
}

// A usable visual as a pixel format.
platform::PixelFormatDescription describe(Display* display, XVisualInfo& visual) {
    auto get = [&](int attribute) { return glx_attribute(display, visual, attribute); };
    platform::PixelFormatDescription f;
    f.rgba = get(GLX_RGBA) != 0;
    f.double_buffer = get(GLX_DOUBLEBUFFER) != 0;
    f.stereo = get(GLX_STEREO) != 0;
    f.draw_to_window = true;
    f.support_opengl = true;
    f.red_bits = get(GLX_RED_SIZE);
    f.green_bits = get(GLX_GREEN_SIZE);
    f.blue_bits = get(GLX_BLUE_SIZE);
    f.alpha_bits = get(GLX_ALPHA_SIZE);
    const int buffer_bits = get(GLX_BUFFER_SIZE);
    f.color_bits = f.rgba ? f.red_bits + f.green_bits + f.blue_bits : buffer_bits;
    if (f.rgba) {
        f.red_shift = shift_of(visual.red_mask);
        f.green_shift = shift_of(visual.green_mask);
        f.blue_shift = shift_of(visual.blue_mask);
        if (f.alpha_bits > 0 && buffer_bits > 0 && buffer_bits <= 32) {
            const unsigned long all = (1ul << buffer_bits) - 1;
            f.alpha_shift =
                shift_of(all & ~(visual.red_mask | visual.green_mask | visual.blue_mask));
        }
    }
    f.accum_red_bits = get(GLX_ACCUM_RED_SIZE);
    f.accum_green_bits = get(GLX_ACCUM_GREEN_SIZE);
    f.accum_blue_bits = get(GLX_ACCUM_BLUE_SIZE);
    f.accum_alpha_bits = get(GLX_ACCUM_ALPHA_SIZE);
    f.depth_bits = get(GLX_DEPTH_SIZE);
    f.stencil_bits = get(GLX_STENCIL_SIZE);
    f.aux_buffers = get(GLX_AUX_BUFFERS);
    f.native_id = static_cast<std::uint32_t>(visual.visualid);
    return f;
}

// Two visuals render alike when the X side (depth, class) and every buffer
// of the GL side match; then a context of either draws on a window of the other.
bool renders_alike(const XVisualInfo& a, const platform::PixelFormatDescription& fa,
                   const XVisualInfo& b, const platform::PixelFormatDescription& fb) {
    auto plain = [](platform::PixelFormatDescription f) {
        f.native_id = 0;
        f.native_to_window = false;
        return f;
    };
    return a.depth == b.depth && a.c_class == b.c_class && plain(fa) == plain(fb);
}

struct WindowVisual {
    int screen;
    VisualID visual;
};

// The screen and visual of a window; nothing when the window is gone. Calls on
// a window check it first, since GLX on a vanished drawable is not something
// to rely on.
std::optional<WindowVisual> window_visual(Display* display, ErrorTrap& trap, std::uint32_t window) {
    if (window == 0) return std::nullopt;
    XWindowAttributes attributes{};
    const Status status = XGetWindowAttributes(display, window, &attributes);
    if (!!trap.failed() || status == 0) return std::nullopt;
    return WindowVisual{XScreenNumberOfScreen(attributes.screen),
                        XVisualIDFromVisual(attributes.visual)};
}

}  // namespace

X11GlDriver::X11GlDriver(X11Display& display)
    : display_(display.connection()), display_driver_(&display) {}

X11GlDriver::X11GlDriver(Display* connection) : display_(connection) {}

X11GlDriver::~X11GlDriver() {
    ErrorTrap trap(display_);
    const GLXContext current = glXGetCurrentContext();
    for (const auto& [handle, context] : contexts_) {
        if (context == current) glXMakeCurrent(display_, None, nullptr);
        glXDestroyContext(display_, static_cast<GLXContext>(context));
    }
}

X11GlDriver::Screen& X11GlDriver::screen(int number) {
    auto [it, fresh] = screens_.try_emplace(number);
    if (fresh) {
        XVisualInfo pattern{};
        pattern.screen = number;
        int count = 0;
        XVisualInfo* visuals = XGetVisualInfo(display_, VisualScreenMask, &pattern, &count);
        for (int i = 0; i < count; ++i) it->second.visuals.push_back({visuals[i], {}, {}});
        if (visuals) XFree(visuals);
    }
    return it->second;
}

bool X11GlDriver::usable(Config& config) {
    if (!config.usable) config.usable = glx_usable(display_, config.visual);
    return *config.usable;
}

const platform::PixelFormatDescription& X11GlDriver::description(Config& config) {
    if (!config.description) config.description = describe(display_, config.visual);
    return *config.description;
}

// The formats of a window whose visual is `own` are the usable visuals of its
// screen, its own first and then the others in the server's order; this is
// the one at `format`, or nullptr past the end. Only the visuals up to it are
// asked whether they are usable.
X11GlDriver::Config* X11GlDriver::format_at(int screen_number, VisualID own, int format) {
    if (format < 0) return nullptr;
    Screen& list = screen(screen_number);
    const auto is_own = [&](const Config& c) { return c.visual.visualid == own; };
    const auto own_config = std::find_if(list.visuals.begin(), list.visuals.end(), is_own);
    if (own_config != list.visuals.end() && usable(*own_config) && format-- == 0)
        return &*own_config;
    for (Config& config : list.visuals)
        if (!is_own(config) && usable(config) && format-- == 0) return &config;
    return nullptr;
}

platform::PixelFormatDescription X11GlDriver::format_description(Config& config, VisualID own) {
    platform::PixelFormatDescription f = description(config);
    f.native_to_window = config.visual.visualid == own;
    return f;
}

std::vector<platform::PixelFormatDescription> X11GlDriver::pixel_formats(HWND window) {
    ErrorTrap trap(display_);
    const auto target = window_visual(display_, trap, window);
    if (!target) return {};
    std::vector<platform::PixelFormatDescription> formats;
    for (int i = 0; Config* config = format_at(target->screen, target->visual, i); ++i)
        formats.push_back(format_description(*config, target->visual));
    return formats;
}

std::optional<platform::PixelFormatDescription> X11GlDriver::pixel_format(HWND window, int format) {
    ErrorTrap trap(display_);
    const auto target = window_visual(display_, trap, window);
    if (!target) return std::nullopt;
    Config* config = format_at(target->screen, target->visual, format);
    if (!config) return std::nullopt;
    return format_description(*config, target->visual);
}

// The configuration a context for `format` must be created with to draw on
// the window: the window's own, which `format` must be or render exactly like.
const X11GlDriver::Config* X11GlDriver::drawing_config(int screen_number, VisualID window_visual,
                                                       int format) {
    Config* chosen = format_at(screen_number, window_visual, format);
    if (!chosen) return nullptr;
    if (chosen->visual.visualid == window_visual) return chosen;
    // The window's own is first whenever it is usable.
    Config* own = format_at(screen_number, window_visual, 0);
    if (own && own->visual.visualid == window_visual &&
        renders_alike(own->visual, description(*own), chosen->visual, description(*chosen)))
        return own;
    return platform::fail_loudly(
        "GLX", "the pixel format differs from the visual the window was created with", nullptr);
}

bool X11GlDriver::bind_format(HWND window, int format) {
    ErrorTrap trap(display_);
    const auto target = window_visual(display_, trap, window);
    return target && drawing_config(target->screen, target->visual, format) != nullptr;
}

std::uint32_t X11GlDriver::create_context(HWND window, int format) {
    ErrorTrap trap(display_);
    const auto target = window_visual(display_, trap, window);
    if (!target) return 0;
    const Config* config = drawing_config(target->screen, target->visual, format);
    if (!config) return 0;
    XVisualInfo visual = config->visual;
    const GLXContext context = glXCreateContext(display_, &visual, nullptr, True);
    if (!!trap.failed() || !context) {
        if (context) glXDestroyContext(display_, context);
        return 0;
    }
    const std::uint32_t handle = next_context_++;
    contexts_[handle] = context;
    return handle;
}

bool X11GlDriver::make_current(HWND window, std::uint32_t context) {
    ErrorTrap trap(display_);
    if (context == 0) {
        const Bool released = glXMakeCurrent(display_, None, nullptr);
        return !trap.failed() && released;
    }
    const auto found = contexts_.find(context);
    if (found == contexts_.end() || !window_visual(display_, trap, window)) return false;
    const Bool made = glXMakeCurrent(display_, window, static_cast<GLXContext>(found->second));
    return !trap.failed() && made;
}

bool X11GlDriver::swap_buffers(HWND window) {
    // A window of ours on this connection is known to exist without asking
    // the server, which would cost round trips on every frame.
    if (display_driver_ && display_driver_->known_live(window)) {
        glXSwapBuffers(display_, window);
        return true;
    }
    ErrorTrap trap(display_);
    if (!window_visual(display_, trap, window)) return false;
    glXSwapBuffers(display_, window);
    return !trap.failed();
}

bool X11GlDriver::gl_current() {
    return glXGetCurrentContext() != nullptr;
}

}  // namespace velmarin::x11
