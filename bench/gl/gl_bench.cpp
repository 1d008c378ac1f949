// Frames per second of the plainest frame, a clear and a buffer swap, on a
// 1024x768 window: through SwapBuffers (error trap and frame log included)
// and straight through GLX (which never waits for the server), to show what
// the stand-in adds.
#include <GL/gl.h>
#include <GL/glx.h>
#include <benchmark/benchmark.h>

#include <memory>

#include "gl_test_support.h"
#include "velmarin/platform/gdi32.h"
#include "velmarin/x11/display.h"
#include "velmarin/x11/x11_gl.h"
#include "x11_gl_window.h"

namespace {

constexpr unsigned kWidth = 1024;
constexpr unsigned kHeight = 768;

// A mapped full-size window with the viewer's pixel format and a current
// context.
class Surface {
  public:
    Surface() : display_(velmarin::gltest::shared_display()) {
        if (!display_) return;
        const auto visual = velmarin::x11::gl_window_visual(display_, DefaultScreen(display_));
        if (!visual) return;
        window_ = velmarin::gltest::create_gl_window(display_, *visual, kWidth, kHeight);
        velmarin::platform::install_gl_driver(
            std::make_unique<velmarin::x11::X11GlDriver>(display_));
        ready_ = velmarin::gltest::viewer_set_up(hdc()) != 0;
    }
    ~Surface() {
        velmarin::platform::install_gl_driver(nullptr);
        if (window_.window) velmarin::gltest::destroy_gl_window(display_, window_);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    bool ready() const { return ready_; }
    Display* display() const { return display_; }
    HDC hdc() const { return static_cast<HDC>(window_.window); }

  private:
    Display* display_;
    velmarin::gltest::GlWindow window_;
    bool ready_ = false;
};

template <typename Swap>
void run_frames(benchmark::State& state, Swap swap) {
    Surface surface;
    if (!surface.ready()) {
        state.SkipWithError("needs an X display with GLX: run under scripts/with-xvfb.sh");
        return;
    }
    glClearColor(0, 0, 0, 1);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        swap(surface);
    }
    glFinish();
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ClearAndSwapBuffers(benchmark::State& state) {
    run_frames(state, [](Surface& s) { SwapBuffers(s.hdc()); });
}
BENCHMARK(BM_ClearAndSwapBuffers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClearAndGlxSwap(benchmark::State& state) {
    run_frames(state, [](Surface& s) { glXSwapBuffers(s.display(), s.hdc()); });
}
BENCHMARK(BM_ClearAndGlxSwap)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
