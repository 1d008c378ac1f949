#include "velmarin/x11/x11_gl.h"

#include <GL/glx.h>
#include <X11/Xutil.h>

#include <bit>
#include <cstdio>
#include <optional>

#include "velmarin/platform/refusal.h"
#include "x11_error_trap.h"

namespace velmarin::x11 {

struct X11GlDriver::Config {
    XVisualInfo visual;
    platform::PixelFormatDescription description;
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

// The visual as a pixel format, or nothing when GL cannot draw with it.
// Overlay planes and multisampling have no place in a pixel format, so such
// visuals are left out.
std::optional<platform::PixelFormatDescription> describe(Display* display, XVisualInfo& visual) {
    auto get = [&](int attribute) { return glx_attribute(display, visual, attribute); };
    if (!get(GLX_USE_GL) || get(GLX_LEVEL) != 0 || get(GLX_SAMPLES) > 0) return std::nullopt;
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

X11GlDriver::X11GlDriver(Display* display) : display_(display) {}

X11GlDriver::~X11GlDriver() {
    ErrorTrap trap(display_);
    const GLXContext current = glXGetCurrentContext();
    for (const auto& [handle, context] : contexts_) {
        if (context == current) glXMakeCurrent(display_, None, nullptr);
        glXDestroyContext(display_, static_cast<GLXContext>(context));
    }
}

const std::vector<X11GlDriver::Config>& X11GlDriver::configs(int screen) {
    auto [it, fresh] = screens_.try_emplace(screen);
    if (!fresh) return it->second;
    XVisualInfo pattern{};
    pattern.screen = screen;
    int count = 0;
    XVisualInfo* visuals = XGetVisualInfo(display_, VisualScreenMask, &pattern, &count);
    for (int i = 0; i < count; ++i) {
        if (auto description = describe(display_, visuals[i]))
            it->second.push_back({visuals[i], *description});
    }
    if (visuals) XFree(visuals);
    return it->second;
}

std::vector<platform::PixelFormatDescription> X11GlDriver::pixel_formats(std::uint32_t window) {
    ErrorTrap trap(display_);
    const auto target = window_visual(display_, trap, window);
    if (!target) return {};
    std::vector<platform::PixelFormatDescription> formats;
    for (const Config& config : configs(target->screen)) {
        formats.push_back(config.description);
        formats.back().native_to_window = config.visual.visualid == target->visual;
    }
    return formats;
}

// The configuration a context for `format` must be created with to draw on
// the window: the window's own, which `format` must be or render exactly like.
const X11GlDriver::Config* X11GlDriver::drawing_config(int screen, unsigned long window_visual,
                                                       int format) {
    const auto& list = configs(screen);
    if (format < 0 || static_cast<std::size_t>(format) >= list.size()) return nullptr;
    const Config& chosen = list[static_cast<std::size_t>(format)];
    if (chosen.visual.visualid == window_visual) return &chosen;
    for (const Config& own : list) {
        if (own.visual.visualid != window_visual) continue;
        if (renders_alike(own.visual, own.description, chosen.visual, chosen.description))
            return &own;
        break;
    }
    return platform::fail_loudly(
        "GLX", "the pixel format differs from the visual the window was created with", nullptr);
}

bool X11GlDriver::bind_format(std::uint32_t window, int format) {
    ErrorTrap trap(display_);
    const auto target = window_visual(display_, trap, window);
    return target && drawing_config(target->screen, target->visual, format) != nullptr;
}

std::uint32_t X11GlDriver::create_context(std::uint32_t window, int format) {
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

bool X11GlDriver::make_current(std::uint32_t window, std::uint32_t context) {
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

bool X11GlDriver::swap_buffers(std::uint32_t window) {
    ErrorTrap trap(display_);
    if (!window_visual(display_, trap, window)) return false;
    glXSwapBuffers(display_, window);
    return !trap.failed();
}

bool X11GlDriver::gl_current() {
    return glXGetCurrentContext() != nullptr;
}

}  // namespace velmarin::x11
