// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include "velmarin/x11/x11_gl.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "gl_test_support.h"
#include "velmarin/platform/gdi32.h"
#include "velmarin/platform/user32.h"
#include "velmarin/x11/display.h"
#include "velmarin/x11/install.h"
#include "x11_gl_window.h"
#include "x11_test_display.h"

namespace {

using velmarin::gltest::GlWindow;
using velmarin::gltest::viewer_request;
using velmarin::platform::FrameRecord;

// Runs against a real X server through the shared display. Each test gets the X11 GL driver
// installed as the platform GL driver. Every window a test makes is created with the GL visual
// found here, and the window's X id is used directly as its HDC.
class X11Gl : public ::testing::Test {
  protected:
    void SetUp() override {
        display_ = velmarin::gltest::shared_display();
        ASSERT_NE(display_, nullptr) << "no X display";
        visual_ = velmarin::x11::gl_window_visual(display_, DefaultScreen(display_));
        // Asserting in SetUp stops the test body from running when the server has no display or no
        // GL visual.
        ASSERT_TRUE(visual_) << "no GL visual";
        velmarin::platform::install_gl_driver(
            std::make_unique<velmarin::x11::X11GlDriver>(display_));
    }

    void TearDown() override {
        velmarin::platform::install_gl_driver(nullptr);
        // Destroys whatever windows a test did not destroy itself, after the driver has been
        // removed.
        for (const GlWindow& w : windows_) velmarin::gltest::destroy_gl_window(display_, w);
    }

    // Every window is recorded so that TearDown can destroy it.
    HDC make_window(unsigned width = 64, unsigned height = 48) {
        windows_.push_back(velmarin::gltest::create_gl_window(display_, *visual_, width, height));
        return static_cast<HDC>(windows_.back().window);
    }

    // Takes an HDC from make_window and removes its entry, so TearDown does not destroy the window
    // a second time.
    void destroy_window(HDC hdc) {
        const auto it = std::find_if(windows_.begin(), windows_.end(),
                                     [&](const GlWindow& w) { return w.window == hdc; });
        velmarin::gltest::destroy_gl_window(display_, *it);
        windows_.erase(it);
    }

    // The pixel the X server shows at (x, y), as 0xRRGGBB.
    std::uint32_t shown_pixel(HDC hdc, int x, int y) {
        const velmarin::platform::Rgb shown = velmarin::test::pixel(display_, hdc, x, y);
        // Packs the components as 0xRRGGBB: red 0xFF, green 0 and blue 0 give 0xFF0000.
        return std::uint32_t{shown.r} << 16 | std::uint32_t{shown.g} << 8 | shown.b;
    }

    Display* display_ = nullptr;
    std::optional<XVisualInfo> visual_;
    std::vector<GlWindow> windows_;
};

TEST_F(X11Gl, TheViewerRequestGetsTheWindowsOwnVisual) {
    const HDC hdc = make_window();
    const PIXELFORMATDESCRIPTOR request = viewer_request();
    const int index = ChoosePixelFormat(hdc, &request);
    ASSERT_GT(index, 0);
    const auto formats = velmarin::platform::gl_driver().pixel_formats(hdc);
    // The index is 1-based while the list is 0-based, hence index - 1.
    EXPECT_EQ(formats.at(static_cast<std::size_t>(index - 1)).native_id, visual_->visualid);

    PIXELFORMATDESCRIPTOR pfd{};
    // DescribePixelFormat returns the number of formats, not the index described.
    EXPECT_EQ(DescribePixelFormat(hdc, index, sizeof pfd, &pfd), static_cast<int>(formats.size()));
    EXPECT_EQ(pfd.dwFlags & 0x25u, 0x25u) << "window, OpenGL, double buffer";
    EXPECT_EQ(pfd.iPixelType, PFD_TYPE_RGBA);
    EXPECT_GE(pfd.cColorBits, 24);
    EXPECT_GE(pfd.cDepthBits, 24);
    // A red shift of 16 and a blue shift of 0 match the 0xRRGGBB order the window's visual is
    // expected to have.
    EXPECT_EQ(pfd.cRedShift, 16);
    EXPECT_EQ(pfd.cBlueShift, 0);
}

// The window's own visual is listed first, so a request it meets is answered
// without describing any other visual; every answer is still the one the
// whole ranking gives.
TEST_F(X11Gl, TheWindowsOwnVisualComesFirstAndChoicesMatchTheWholeRanking) {
    const HDC hdc = make_window();
    const auto formats = velmarin::platform::gl_driver().pixel_formats(hdc);
    ASSERT_FALSE(formats.empty());
    EXPECT_TRUE(formats.front().native_to_window);
    EXPECT_EQ(formats.front().native_id, visual_->visualid);
    // Exactly one format is the window's own visual.
    EXPECT_EQ(std::count_if(formats.begin(), formats.end(),
                            [](const auto& f) { return f.native_to_window; }),
              1);
    // pixel_format takes a 0-based position and must agree entry by entry with the full list. One
    // past the end gives nullopt.
    for (std::size_t i = 0; i < formats.size(); ++i)
        EXPECT_EQ(velmarin::platform::gl_driver().pixel_format(hdc, static_cast<int>(i)),
                  formats[i])
            << "format " << i + 1;
    EXPECT_EQ(velmarin::platform::gl_driver().pixel_format(hdc, static_cast<int>(formats.size())),
              std::nullopt);

    struct Request {
        const char* name;
        DWORD flags;
        BYTE pixel_type;
        BYTE depth_bits;
        BYTE alpha_bits;
    };
    // Each request varies one property away from the viewer's. The driver's answer must equal a
    // ranking of the whole list, so answering early from the first visual never changes the
    // result.
    const Request requests[] = {
        {"the viewer's", PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 24, 0},
        {"single buffered", PFD_SUPPORT_OPENGL, PFD_TYPE_RGBA, 24, 0},
        {"stereo", PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | PFD_STEREO, PFD_TYPE_RGBA, 24, 0},
        {"with alpha", PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 24, 8},
        {"a deeper depth buffer", PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 32, 0},
        {"colour index", PFD_SUPPORT_OPENGL, PFD_TYPE_COLORINDEX, 0, 0},
    };
    for (const Request& r : requests) {
        PIXELFORMATDESCRIPTOR request = viewer_request();
        request.dwFlags = r.flags;
        request.iPixelType = r.pixel_type;
        request.cDepthBits = r.depth_bits;
        request.cAlphaBits = r.alpha_bits;
        EXPECT_EQ(ChoosePixelFormat(hdc, &request),
                  velmarin::platform::choose_pixel_format(formats, request))
            << r.name;
    }
    const PIXELFORMATDESCRIPTOR request = viewer_request();
    // The viewer's own request is met by the window's visual at position 1.
    EXPECT_EQ(ChoosePixelFormat(hdc, &request), 1);
}

TEST_F(X11Gl, ClearedFramesReachTheScreenOnlyAtTheSwap) {
    const HDC hdc = make_window();
    const HGLRC context = velmarin::gltest::viewer_set_up(hdc);
    ASSERT_NE(context, 0u);
    EXPECT_EQ(wglGetCurrentContext(), context);

    struct Frame {
        float r, g, b;
        bool swap;
        std::uint32_t shown;
    };
    // The second row clears to green without a swap. Only the back buffer changes, so red is still
    // shown.
    const Frame frames[] = {
        {1, 0, 0, true, 0xFF0000},
        {0, 1, 0, false, 0xFF0000},  // drawn into the back buffer only
        {0, 1, 0, true, 0x00FF00},
        {0, 0, 1, true, 0x0000FF},
    };
    for (const auto& f : frames) {
        glClearColor(f.r, f.g, f.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (f.swap) {
            EXPECT_EQ(SwapBuffers(hdc), TRUE);
        }
        // glFinish and XSync make sure the server has finished the drawing and the swap before the
        // pixel is read back.
        glFinish();
        XSync(display_, False);
        EXPECT_EQ(shown_pixel(hdc, 10, 10), f.shown);
        // (63, 47) is the last pixel of the 64 by 48 window, so the clear and the swap covered the
        // whole window.
        EXPECT_EQ(shown_pixel(hdc, 63, 47), f.shown);
    }
}

TEST_F(X11Gl, TheFrameLogHoldsViewportAndMatricesOfEachSwap) {
    const HDC hdc = make_window(200, 100);
    const HGLRC context = velmarin::gltest::viewer_set_up(hdc);
    ASSERT_NE(context, 0u);
    // Drops the records of the set-up, so the log holds only the two swaps below.
    velmarin::platform::clear_frame_log();

    // Two frames the way a full redraw makes them: the first with a new
    // model-view matrix but the old viewport and projection, the second with
    // all three new.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(5, 6, 7);
    ASSERT_EQ(SwapBuffers(hdc), TRUE);
    // These changes come after the first swap, so only the second frame shows them.
    glViewport(10, 20, 30, 40);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glScalef(2, 3, 4);
    ASSERT_EQ(SwapBuffers(hdc), TRUE);

    std::array<float, 16> identity{};
    identity[0] = identity[5] = identity[10] = identity[15] = 1;
    std::array<float, 16> translated = identity;
    // GL matrices are column-major, so a translation sits in elements 12 to 14.
    translated[12] = 5, translated[13] = 6, translated[14] = 7;
    std::array<float, 16> scaled = identity;
    scaled[0] = 2, scaled[5] = 3, scaled[10] = 4;

    const auto log = velmarin::platform::frame_log();
    ASSERT_EQ(log.size(), 2u);
    struct Expected {
        std::array<std::int32_t, 4> viewport;
        std::array<float, 16> projection;
        std::array<float, 16> modelview;
    };
    // Frame 1 has the viewport GL starts with, the whole 200 by 100 window. Frame 2 keeps the
    // translated model-view matrix, because after glMatrixMode(GL_PROJECTION) only the projection
    // was scaled.
    const Expected expected[] = {
        {{0, 0, 200, 100}, identity, translated},
        {{10, 20, 30, 40}, scaled, translated},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        const FrameRecord& f = log[i];
        EXPECT_EQ(f.frame, i + 1);
        EXPECT_EQ(f.hdc, hdc);
        EXPECT_EQ(f.context, context);
        EXPECT_TRUE(f.gl_state_read);
        EXPECT_EQ(f.viewport, expected[i].viewport) << "frame " << i + 1;
        EXPECT_EQ(f.projection, expected[i].projection) << "frame " << i + 1;
        EXPECT_EQ(f.modelview, expected[i].modelview) << "frame " << i + 1;
    }

    // With no context current, GL calls do nothing and the log says the
    // state was not read.
    ASSERT_EQ(wglMakeCurrent(0, 0), TRUE);
    glViewport(1, 2, 3, 4);
    glClear(GL_COLOR_BUFFER_BIT);
    SwapBuffers(hdc);
    const FrameRecord last = velmarin::platform::frame_log().back();
    EXPECT_FALSE(last.gl_state_read);
    EXPECT_EQ(last.context, 0u);
    EXPECT_EQ(last.viewport, (std::array<std::int32_t, 4>{}));
}

TEST_F(X11Gl, AWindowTakesOneFormatAndOnlyOneThatFitsItsVisual) {
    const HDC hdc = make_window();
    const HDC other = make_window();
    const PIXELFORMATDESCRIPTOR request = viewer_request();
    const int index = ChoosePixelFormat(hdc, &request);
    ASSERT_GT(index, 0);
    const auto formats = velmarin::platform::gl_driver().pixel_formats(hdc);
    // Returns the 1-based position of the first format that matches, or 0 when none does.
    auto position_of = [&](auto predicate) {
        const auto it = std::find_if(formats.begin(), formats.end(), predicate);
        return it == formats.end() ? 0 : static_cast<int>(it - formats.begin()) + 1;
    };
    // Another visual whose buffers are exactly those of the window's own.
    auto plain = [](velmarin::platform::PixelFormatDescription f) {
        // Clears the two fields that tie a format to one visual, so comparisons look only at the
        // buffers.
        f.native_id = 0;
        f.native_to_window = false;
        return f;
    };
    const auto own = plain(formats.at(static_cast<std::size_t>(index - 1)));
    // A different visual with the same buffers as the window's own.
    const int twin =
        position_of([&](const auto& f) { return !f.native_to_window && plain(f) == own; });
    // The window's format is double-buffered, so a single-buffered format cannot fit its visual.
    const int single = position_of([](const auto& f) { return !f.double_buffer; });
    ASSERT_NE(twin, 0);
    ASSERT_NE(single, 0);

    // A format is refused when it is unlike the window's visual, or when the window already has
    // another format. Setting the same index again succeeds. The twin is refused on hdc, which
    // already holds a format, but accepted on other, whose own visual it renders like.
    const velmarin::gltest::SetPixelFormatStep steps[] = {
        {"a visual unlike the window's", hdc, single, FALSE},
        {"the window's own visual", hdc, index, TRUE},
        {"a second format on the same window", hdc, twin, FALSE},
        {"the same format again", hdc, index, TRUE},
        {"a visual that renders like the window's", other, twin, TRUE},
    };
    for (const auto& s : steps)
        EXPECT_EQ(SetPixelFormat(s.hdc, s.index, &request), s.expected) << s.name;
    EXPECT_EQ(GetPixelFormat(hdc), index);
    EXPECT_EQ(GetPixelFormat(other), twin);

    // A context for the twin format draws on the window made with the other visual.
    const HGLRC context = wglCreateContext(other);
    ASSERT_NE(context, 0u);
    EXPECT_EQ(wglMakeCurrent(other, context), TRUE);
    glClearColor(0, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(SwapBuffers(other), TRUE);
    // Cyan (0x00FFFF) on the window proves the twin-format context really draws there.
    EXPECT_EQ(shown_pixel(other, 1, 1), 0x00FFFFu);
}

TEST_F(X11Gl, AVanishedWindowFailsWithoutEndingTheProgram) {
    const HDC hdc = make_window();
    const HDC fresh = make_window();
    const HGLRC context = velmarin::gltest::viewer_set_up(hdc);
    ASSERT_NE(context, 0u);
    // hdc had a format and a current context, while fresh never had a format. Every call below
    // must fail for both.
    destroy_window(hdc);
    destroy_window(fresh);

    const PIXELFORMATDESCRIPTOR request = viewer_request();
    PIXELFORMATDESCRIPTOR pfd{};
    EXPECT_EQ(SwapBuffers(hdc), FALSE);
    EXPECT_EQ(wglMakeCurrent(hdc, context), FALSE);
    EXPECT_EQ(wglGetCurrentContext(), 0u);
    EXPECT_EQ(wglCreateContext(hdc), 0u);
    // Choosing, describing and setting fail on a window that no longer exists, not only swapping.
    EXPECT_EQ(ChoosePixelFormat(fresh, &request), 0);
    EXPECT_EQ(DescribePixelFormat(fresh, 1, sizeof pfd, &pfd), 0);
    EXPECT_EQ(SetPixelFormat(fresh, 1, &request), FALSE);

    // The display is still usable.
    const HDC next = make_window();
    ASSERT_NE(velmarin::gltest::viewer_set_up(next), 0u);
    glClearColor(1, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(SwapBuffers(next), TRUE);
    XSync(display_, False);
    EXPECT_EQ(shown_pixel(next, 5, 5), 0xFFFF00u);
}

// Windows of the program's own display driver, which learns of their end from
// its events, so that a swap need not ask the server whether they still exist.
class X11GlOwnWindows : public ::testing::Test {
  protected:
    // Uses the program's own display driver instead of the shared test display. A window is
    // created through the user32 calls, shown and given the viewer's GL set-up. A second, separate
    // X connection stands for another program acting on the same server.
    void SetUp() override {
        velmarin::x11::install_drivers(nullptr);
        const WNDCLASSA surface{0, DefWindowProcA, "GlSurface"};
        RegisterClassA(&surface);
        window_ = CreateWindowExA(0, "GlSurface", "GL", WS_POPUP, 0, 0, 64, 48, 0);
        ASSERT_NE(window_, 0u);
        ShowWindow(window_, SW_SHOW);
        ASSERT_NE(velmarin::gltest::viewer_set_up(window_), 0u);
        other_ = XOpenDisplay(nullptr);
        ASSERT_NE(other_, nullptr);
    }

    void TearDown() override {
        // The second connection is closed before the drivers are removed.
        if (other_) XCloseDisplay(other_);
        velmarin::x11::uninstall_drivers();
    }

    HWND window_ = 0;
    Display* other_ = nullptr;
};

// Each question to the server is a request waited for; the swap asks none of
// its own beyond those the GL makes for its own swap.
TEST_F(X11GlOwnWindows, ASwapSendsNoRequestBeyondTheGlsOwn) {
    // The drivers' one connection, on which the viewer's context is current.
    Display* display = glXGetCurrentDisplay();
    ASSERT_NE(display, nullptr);
    // The clear is finished and synced first, so NextRequest counts only the requests the swap
    // itself adds.
    const auto requests_of = [&](const std::function<void()>& swap) {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        XSync(display, False);
        const unsigned long before = NextRequest(display);
        swap();
        return NextRequest(display) - before;
    };
    // The first swap also sets up what later ones reuse.
    requests_of([&] { glXSwapBuffers(display, window_); });
    const unsigned long gl_own = requests_of([&] { glXSwapBuffers(display, window_); });
    BOOL swapped = FALSE;
    // SwapBuffers must add exactly as many requests as a bare glXSwapBuffers, so it cannot be
    // asking the server whether the window exists.
    EXPECT_EQ(requests_of([&] { swapped = SwapBuffers(window_); }), gl_own);
    EXPECT_EQ(swapped, TRUE);
    XSync(display, False);
    // The blue clear reached the window through SwapBuffers.
    EXPECT_EQ(velmarin::test::pixel(display, window_, 5, 5), (velmarin::platform::Rgb{0, 0, 255}));
}

TEST_F(X11GlOwnWindows, AWindowDestroyedByAnotherProgramFailsTheNextSwap) {
    ASSERT_EQ(SwapBuffers(window_), TRUE);
    XDestroyWindow(other_, window_);
    // XSync on the other connection makes sure the server has destroyed the window before the next
    // swap.
    XSync(other_, False);
    // No message has been dispatched: the driver has not translated the
    // window's DestroyNotify yet, but the swap sees it waiting.
    EXPECT_EQ(SwapBuffers(window_), FALSE);
    // The second swap fails as well, so the window stays known as gone.
    EXPECT_EQ(SwapBuffers(window_), FALSE);
}

}  // namespace
