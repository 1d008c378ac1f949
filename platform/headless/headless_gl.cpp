#include "velmarin/headless/headless_gl.h"

#include <algorithm>
#include <utility>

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
    f.red_shift = 16;
    f.green_shift = 8;
    f.depth_bits = 24;
    return f;
}

}  // namespace

HeadlessGlDriver::HeadlessGlDriver()
    : formats_{rgb24(true), rgb24(false)}, exists_([](std::uint32_t) { return true; }) {}

void HeadlessGlDriver::set_formats(std::vector<platform::PixelFormatDescription> formats) {
    formats_ = std::move(formats);
}

void HeadlessGlDriver::set_window_exists(std::function<bool(std::uint32_t)> exists) {
    exists_ = std::move(exists);
}

bool HeadlessGlDriver::record(Call call) {
    calls_.push_back(call);
    return call.result;
}

std::vector<platform::PixelFormatDescription> HeadlessGlDriver::pixel_formats(
    std::uint32_t window) {
    if (!exists(window)) return {};
    return formats_;
}

bool HeadlessGlDriver::bind_format(std::uint32_t window, int format) {
    return record(
        {CallKind::bind_format, window, format, 0, exists(window) && valid_format(format)});
}

std::uint32_t HeadlessGlDriver::create_context(std::uint32_t window, int format) {
    std::uint32_t context = 0;
    if (exists(window) && valid_format(format)) {
        context = kFirstContext + static_cast<std::uint32_t>(contexts_.size());
        contexts_.push_back(context);
    }
    record({CallKind::create_context, window, format, context, context != 0});
    return context;
}

bool HeadlessGlDriver::make_current(std::uint32_t window, std::uint32_t context) {
    const bool known = std::find(contexts_.begin(), contexts_.end(), context) != contexts_.end();
    const bool ok = context == 0 || (exists(window) && known);
    return record({CallKind::make_current, window, -1, context, ok});
}

bool HeadlessGlDriver::swap_buffers(std::uint32_t window) {
    return record({CallKind::swap_buffers, window, -1, 0, exists(window)});
}

}  // namespace velmarin::headless
