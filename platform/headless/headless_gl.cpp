/*
 * Stands in for the OpenGL driver and records calls instead of drawing. Each bind, context
 * creation, make-current and swap is logged in calls_ together with the result it returns. A
 * window counts as existing only while a display driver is installed and knows it, so the GL
 * results follow the headless display's windows. By default two 24-bit RGB formats are offered,
 * with and without double buffering, and tests may replace them.
 */
#include "velmarin/headless/headless_gl.h"

#include <algorithm>
#include <utility>

#include "velmarin/platform/display_driver.h"

namespace velmarin::headless {

namespace {

// Context handles stand apart from window handles, so that a test mixing the
// two up sees it fail.
constexpr std::uint32_t kFirstContext = 0x10000;

platform::PixelFormatDescription rgb24(bool double_buffer) {
    platform::PixelFormatDescription f;
    f.double_buffer = double_buffer;
    f.native_to_window = double_buffer;
    f.color_bits = 24;
    f.red_bits = f.green_bits = f.blue_bits = 8;
    // Red lies above green in the pixel; blue_shift is not set here.
    f.red_shift = 16;
    f.green_shift = 8;
    f.depth_bits = 24;
    return f;
}

}  // namespace

HeadlessGlDriver::HeadlessGlDriver() : formats_{rgb24(true), rgb24(false)} {}

void HeadlessGlDriver::set_formats(std::vector<platform::PixelFormatDescription> formats) {
    formats_ = std::move(formats);
}

bool HeadlessGlDriver::exists(HWND window) {
    return window != 0 && platform::has_display_driver() &&
           platform::display_driver().is_window(window);
}

bool HeadlessGlDriver::record(Call call) {
    calls_.push_back(call);
    return call.result;
}

std::vector<platform::PixelFormatDescription> HeadlessGlDriver::pixel_formats(HWND window) {
    // A missing window gets no formats at all.
    if (!exists(window)) return {};
    return formats_;
}

bool HeadlessGlDriver::bind_format(HWND window, int format) {
    return record(
        {CallKind::bind_format, window, format, 0, exists(window) && valid_format(format)});
}

std::uint32_t HeadlessGlDriver::create_context(HWND window, int format) {
    std::uint32_t context = 0;
    if (exists(window) && valid_format(format)) {
        // Handles count up from kFirstContext in creation order, so the second context is
        // kFirstContext + 1. A failed creation uses up no handle.
        context = kFirstContext + static_cast<std::uint32_t>(contexts_.size());
        contexts_.push_back(context);
    }
    record({CallKind::create_context, window, format, context, context != 0});
    return context;
}

bool HeadlessGlDriver::make_current(HWND window, std::uint32_t context) {
    const bool known = std::find(contexts_.begin(), contexts_.end(), context) != contexts_.end();
    // Context 0 succeeds for any window, even a missing one. Any other context must have been
    // created here, and its window must exist.
    const bool ok = context == 0 || (exists(window) && known);
    return record({CallKind::make_current, window, -1, context, ok});
}

bool HeadlessGlDriver::swap_buffers(HWND window) {
    return record({CallKind::swap_buffers, window, -1, 0, exists(window)});
}

}  // namespace velmarin::headless
