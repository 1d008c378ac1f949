// A GL driver that lives in memory, for tests. Its configurations are set by
// the test; its contexts are handles that are never really current, so GL
// calls made by the code under test stay without effect. Every request is
// recorded for the test to read.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "velmarin/platform/gl_driver.h"

namespace velmarin::headless {

class HeadlessGlDriver : public platform::GlDriver {
  public:
    enum class CallKind { bind_format, create_context, make_current, swap_buffers };
    struct Call {
        CallKind kind;
        std::uint32_t window;
        int format;             // bind_format, create_context: 0-based position
        std::uint32_t context;  // create_context: the new handle; make_current: the one asked for
        bool result;
        bool operator==(const Call&) const = default;
    };

    // Starts with one RGBA, double-buffered format with 24 colour and 24 depth
    // bits that every window accepts, and a single-buffered one.
    HeadlessGlDriver();

    // The configurations offered to every window, in order.
    void set_formats(std::vector<platform::PixelFormatDescription> formats);
    // Which windows exist; all of them until this is set. Wire it to the
    // headless window table so that a destroyed window fails here as well.
    void set_window_exists(std::function<bool(std::uint32_t)> exists);

    const std::vector<Call>& calls() const { return calls_; }

    std::vector<platform::PixelFormatDescription> pixel_formats(std::uint32_t window) override;
    bool bind_format(std::uint32_t window, int format) override;
    std::uint32_t create_context(std::uint32_t window, int format) override;
    bool make_current(std::uint32_t window, std::uint32_t context) override;
    bool swap_buffers(std::uint32_t window) override;
    bool gl_current() override { return false; }

  private:
    bool exists(std::uint32_t window) const { return window != 0 && exists_(window); }
    bool valid_format(int format) const {
        return format >= 0 && static_cast<std::size_t>(format) < formats_.size();
    }
    bool record(Call call);

    std::vector<platform::PixelFormatDescription> formats_;
    std::function<bool(std::uint32_t)> exists_;
    std::vector<std::uint32_t> contexts_;
    std::vector<Call> calls_;
};

}  // namespace velmarin::headless
