// The narrow interface between the GL half of gdi32 and WGL (portable) and a
// display's GL (GLX on X11, a simulation on the headless display). The
// portable side keeps the Windows rules: which format a window carries, which
// context is current, the frame log. The driver only lists what the display
// offers and carries out requests.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "velmarin/platform/wintypes.h"

namespace velmarin::platform {

// One configuration a window can draw with, in neutral terms. The driver lists
// them in a fixed order; the configuration at position i is pixel format i + 1.
struct PixelFormatDescription {
    bool rgba = true;  // false: colour index
    bool double_buffer = false;
    bool stereo = false;
    bool draw_to_window = true;
    bool support_opengl = true;
    // The configuration the window was created with; at most one per window.
    // On a display where a window's configuration is fixed at creation, only
    // this one (or one that renders identically) can be bound to it.
    bool native_to_window = false;
    // Red, green and blue bits together for RGBA; the index width for colour index.
    int color_bits = 0;
    int red_bits = 0;
    int red_shift = 0;
    int green_bits = 0;
    int green_shift = 0;
    int blue_bits = 0;
    int blue_shift = 0;
    int alpha_bits = 0;
    int alpha_shift = 0;
    int accum_red_bits = 0;
    int accum_green_bits = 0;
    int accum_blue_bits = 0;
    int accum_alpha_bits = 0;
    int depth_bits = 0;
    int stencil_bits = 0;
    int aux_buffers = 0;
    // The display's own identifier of the configuration (the X visual id).
    std::uint32_t native_id = 0;

    int accum_bits() const {
        return accum_red_bits + accum_green_bits + accum_blue_bits + accum_alpha_bits;
    }
    bool operator==(const PixelFormatDescription&) const = default;
};

// Windows are named by their handles, as the display driver names them;
// contexts by the driver's own nonzero handles. Every call fails (false, 0 or
// an empty list) when the window no longer exists.
class GlDriver {
  public:
    virtual ~GlDriver() = default;

    // The configurations the window can be offered, with native_to_window set
    // for the window's own. A driver that can lists the window's own first.
    virtual std::vector<PixelFormatDescription> pixel_formats(HWND window) = 0;
    // The configuration at one 0-based position of pixel_formats, nothing
    // past the end. A driver whose descriptions are dear to make overrides it
    // to describe that one alone.
    virtual std::optional<PixelFormatDescription> pixel_format(HWND window, int format) {
        const auto formats = pixel_formats(window);
        if (format < 0 || static_cast<std::size_t>(format) >= formats.size()) return std::nullopt;
        return formats[static_cast<std::size_t>(format)];
    }
    // Whether configuration `format` (0-based position in pixel_formats) can be
    // bound to the window.
    virtual bool bind_format(HWND window, int format) = 0;
    // A new context for drawing on windows that carry configuration `format`; 0 on failure.
    virtual std::uint32_t create_context(HWND window, int format) = 0;
    // Makes the context current on the window; context 0 releases the current one.
    virtual bool make_current(HWND window, std::uint32_t context) = 0;
    virtual bool swap_buffers(HWND window) = 0;
    // Whether a real GL context is current on this thread, so that GL state can be read.
    virtual bool gl_current() = 0;
};

// Installs the driver and forgets every pixel format, context, palette and log
// entry that belonged to the previous one.
void install_gl_driver(std::unique_ptr<GlDriver> driver);
// The installed driver; a RuntimeError when none is installed.
GlDriver& gl_driver();
bool has_gl_driver();

}  // namespace velmarin::platform
