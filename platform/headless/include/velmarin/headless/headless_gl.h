// A GL driver that lives in memory, for tests. Its configurations are set by
// the test; its contexts are handles that are never really current, so GL
// calls made by the code under test stay without effect. A window exists for
// it while the installed display driver knows it. Every request is recorded
// for the test to read.
#pragma once

#include <cstdint>
#include <vector>

#include "velmarin/platform/gl_driver.h"

namespace velmarin::headless {

class HeadlessGlDriver : public platform::GlDriver {
  public:
    enum class CallKind { bind_format, create_context, make_current, swap_buffers };
    struct Call {
        CallKind kind;
        HWND window;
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

    const std::vector<Call>& calls() const { return calls_; }

    std::vector<platform::PixelFormatDescription> pixel_formats(HWND window) override;
    bool bind_format(HWND window, int format) override;
    std::uint32_t create_context(HWND window, int format) override;
    bool make_current(HWND window, std::uint32_t context) override;
    bool swap_buffers(HWND window) override;
    bool gl_current() override { return false; }

  private:
    static bool exists(HWND window);
    bool valid_format(int format) const {
        return format >= 0 && static_cast<std::size_t>(format) < formats_.size();
    }
    bool record(Call call);

    std::vector<platform::PixelFormatDescription> formats_;
    std::vector<std::uint32_t> contexts_;
    std::vector<Call> calls_;
};

}  // namespace velmarin::headless
