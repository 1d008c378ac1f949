// Frames per second of the plainest frame, a clear and a buffer swap, on a
// 1024x768 window: through SwapBuffers (error trap and frame log included)
// and straight through GLX (which never waits for the server), to show what
// the stand-in adds.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <memory>

#include "velmarin/platform/gdi32.h"
#include "velmarin/x11/x11_gl.h"

namespace {

constexpr unsigned kWidth = 1024;
constexpr unsigned kHeight = 768;

// One connection for the whole run: Xvfb resets when its last client leaves,
// and a connection opened during the reset fails.
Display* shared_display() {
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

// A mapped full-size window with the viewer's pixel format and a current
// context.
class Surface {
  public:
    Surface() {
        display_ = shared_display();
        if (!display_) return;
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
        XVisualInfo* visual = glXChooseVisual(display_, DefaultScreen(display_), attributes);
        if (!visual) return;
        const Window root = RootWindow(display_, visual->screen);
        XSetWindowAttributes set{};
        set.colormap = colormap_ = XCreateColormap(display_, root, visual->visual, AllocNone);
        set.event_mask = StructureNotifyMask;
        window_ = XCreateWindow(display_, root, 0, 0, kWidth, kHeight, 0, visual->depth,
                                InputOutput, visual->visual, CWColormap | CWEventMask, &set);
        XFree(visual);
        XMapWindow(display_, window_);
        XEvent event;
        do XWindowEvent(display_, window_, StructureNotifyMask, &event);
        while (event.type != MapNotify);

        velmarin::platform::install_gl_driver(
            std::make_unique<velmarin::x11::X11GlDriver>(display_));
        PIXELFORMATDESCRIPTOR request{};
        request.nSize = 40;
        request.nVersion = 2;
        request.dwFlags = PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        request.cColorBits = 24;
        request.cDepthBits = 24;
        const HDC hdc = static_cast<HDC>(window_);
        SetPixelFormat(hdc, ChoosePixelFormat(hdc, &request), &request);
        ready_ = wglMakeCurrent(hdc, wglCreateContext(hdc)) == TRUE;
    }
    ~Surface() {
        velmarin::platform::install_gl_driver(nullptr);
        if (!display_) return;
        if (window_) XDestroyWindow(display_, window_);
        if (colormap_) XFreeColormap(display_, colormap_);
        XSync(display_, False);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    bool ready() const { return ready_; }
    Display* display() const { return display_; }
    HDC hdc() const { return static_cast<HDC>(window_); }

  private:
    Display* display_ = nullptr;
    Window window_ = 0;
    Colormap colormap_ = 0;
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
