/*
 * Tests the headless GL driver that answers the GDI and WGL calls when no real display exists.
 * Each test installs fresh headless drivers and creates two windows through the display, whose
 * handles the GL driver checks. The tests then drive pixel-format choice, setting, description,
 * context creation, making current and swapping. Results are checked against the driver's recorded
 * calls, the platform frame log and the palette selection and realization records. Several tests
 * expect an empty frame log and frame numbers starting at 1, so they rely on SetUp and TearDown
 * starting each test afresh.
 */
#include "velmarin/headless/headless_gl.h"

#include <gtest/gtest.h>

#include <vector>

#include "gl_test_support.h"
#include "velmarin/headless/install.h"
#include "velmarin/platform/gdi32.h"

namespace {

using velmarin::headless::HeadlessGlDriver;
using velmarin::platform::PixelFormatDescription;
using Call = HeadlessGlDriver::Call;
using Kind = HeadlessGlDriver::CallKind;
using velmarin::gltest::viewer_request;

// Builds a double-buffered format with 24 depth bits. Passing rgba false gives a colour-index
// format of the given depth.
PixelFormatDescription format(int color_bits, bool rgba = true) {
    PixelFormatDescription f;
    f.rgba = rgba;
    f.double_buffer = true;
    f.color_bits = color_bits;
    f.depth_bits = 24;
    return f;
}

// Two windows on a fresh headless display, which the GL driver asks whether
// a window exists.
class HeadlessGl : public ::testing::Test {
  protected:
    // The windows must come from the installed display, because the GL driver accepts only handles
    // that display reports as existing.
    void SetUp() override {
        const velmarin::headless::Drivers drivers = velmarin::headless::install_drivers();
        display_ = &drivers.display;
        driver_ = &drivers.gl;
        window_ = display_->create_window({.width = 64, .height = 64});
        other_window_ = display_->create_window({.width = 32, .height = 32});
    }
    // Uninstalling after every test keeps formats set, windows and logs from carrying over into
    // the next test.
    void TearDown() override { velmarin::headless::uninstall_drivers(); }

    velmarin::headless::HeadlessDisplay* display_ = nullptr;
    HeadlessGlDriver* driver_ = nullptr;
    HDC window_ = 0;
    // A second window, used where one window's format or context must not affect another.
    HDC other_window_ = 0;
};

TEST_F(HeadlessGl, NoFormatsMeansNoPixelFormat) {
    // With an empty format list, every call that needs a format fails or answers 0.
    driver_->set_formats({});
    const PIXELFORMATDESCRIPTOR request = viewer_request();
    PIXELFORMATDESCRIPTOR pfd{};
    EXPECT_EQ(ChoosePixelFormat(window_, &request), 0);
    // DescribePixelFormat returns the number of formats, which is 0 here whether or not a record
    // is passed.
    EXPECT_EQ(DescribePixelFormat(window_, 1, sizeof pfd, &pfd), 0);
    EXPECT_EQ(DescribePixelFormat(window_, 0, 0, nullptr), 0);
    EXPECT_EQ(SetPixelFormat(window_, 1, &request), FALSE);
    EXPECT_EQ(GetPixelFormat(window_), 0);
    EXPECT_EQ(wglCreateContext(window_), 0u);
}

TEST_F(HeadlessGl, TheViewerSetUpBindsCreatesMakesCurrentAndSwaps) {
    const HGLRC context = velmarin::gltest::viewer_set_up(window_);
    ASSERT_NE(context, 0u);
    EXPECT_EQ(GetPixelFormat(window_), 1);
    EXPECT_EQ(wglGetCurrentContext(), context);
    EXPECT_EQ(SwapBuffers(window_), TRUE);

    // The whole call list is compared. This shows that ChoosePixelFormat reaches the driver
    // without leaving an entry, and that the other four steps each appear once, in this order.
    // SetPixelFormat's index 1 is recorded as 0.
    const std::vector<Call> expected = {
        {Kind::bind_format, window_, 0, 0, true},
        {Kind::create_context, window_, 0, context, true},
        {Kind::make_current, window_, -1, context, true},
        {Kind::swap_buffers, window_, -1, 0, true},
    };
    EXPECT_EQ(driver_->calls(), expected);

    // The headless context is never really current, so no GL state is read.
    const auto log = velmarin::platform::frame_log();
    // One record per swap. The viewport and projection stay zeroed because the headless context
    // never reads GL state.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].frame, 1u);
    EXPECT_EQ(log[0].hdc, window_);
    EXPECT_EQ(log[0].swapped, TRUE);
    EXPECT_EQ(log[0].context, context);
    EXPECT_FALSE(log[0].gl_state_read);
    EXPECT_EQ(log[0].viewport, (std::array<std::int32_t, 4>{}));
    EXPECT_EQ(log[0].projection, (std::array<float, 16>{}));
}

// The default format list has two entries, since index 2 is accepted and 3 is past the end. Once a
// window has a format, only that same index is accepted again. A handle the display never gave
// fails, and GetPixelFormat reports 0 for it.
TEST_F(HeadlessGl, APixelFormatIsSetOncePerWindow) {
    const velmarin::gltest::SetPixelFormatStep steps[] = {
        {"index 0 is no format", window_, 0, FALSE},
        {"past the last format", window_, 3, FALSE},
        {"first setting", window_, 2, TRUE},
        {"another index afterwards", window_, 1, FALSE},
        {"the same index again", window_, 2, TRUE},
        {"another window is free", other_window_, 1, TRUE},
        {"a handle the display never gave", other_window_ + 1, 1, FALSE},
    };
    // A null descriptor is accepted; only the index and the window decide the result.
    for (const auto& s : steps)
        EXPECT_EQ(SetPixelFormat(s.hdc, s.index, nullptr), s.expected) << s.name;
    EXPECT_EQ(GetPixelFormat(window_), 2);
    EXPECT_EQ(GetPixelFormat(other_window_), 1);
    EXPECT_EQ(GetPixelFormat(other_window_ + 1), 0);
}

TEST_F(HeadlessGl, ContextsFollowTheWindowsFormat) {
    // A context needs the window's pixel format, so creating one before SetPixelFormat fails.
    EXPECT_EQ(wglCreateContext(window_), 0u) << "no pixel format yet";
    ASSERT_EQ(SetPixelFormat(window_, 1, nullptr), TRUE);
    ASSERT_EQ(SetPixelFormat(other_window_, 2, nullptr), TRUE);
    const HGLRC context = wglCreateContext(window_);
    ASSERT_NE(context, 0u);
    ASSERT_EQ(wglMakeCurrent(window_, context), TRUE);

    // A window of another format cannot take the context, and the failure
    // leaves no context current.
    EXPECT_EQ(wglMakeCurrent(other_window_, context), FALSE);
    EXPECT_EQ(wglGetCurrentContext(), 0u);
    // context + 100 was never returned by wglCreateContext, so it is rejected.
    EXPECT_EQ(wglMakeCurrent(window_, context + 100), FALSE);

    ASSERT_EQ(wglMakeCurrent(window_, context), TRUE);
    // Passing 0 for both the device and the context releases the current context and succeeds.
    EXPECT_EQ(wglMakeCurrent(0, 0), TRUE);
    EXPECT_EQ(wglGetCurrentContext(), 0u);
}

TEST_F(HeadlessGl, AVanishedWindowFailsEveryCall) {
    ASSERT_EQ(SetPixelFormat(window_, 1, nullptr), TRUE);
    const HGLRC context = wglCreateContext(window_);
    ASSERT_EQ(wglMakeCurrent(window_, context), TRUE);
    // Both windows go away. window_ had a format and a current context, while other_window_ had
    // neither. Each call below must fail on such handles.
    display_->destroy_window(window_);
    display_->destroy_window(other_window_);

    const PIXELFORMATDESCRIPTOR request = viewer_request();
    EXPECT_EQ(ChoosePixelFormat(window_, &request), 0);
    EXPECT_EQ(SetPixelFormat(other_window_, 1, nullptr), FALSE);
    EXPECT_EQ(wglCreateContext(window_), 0u);
    EXPECT_EQ(SwapBuffers(window_), FALSE);
    EXPECT_EQ(wglMakeCurrent(window_, context), FALSE);
    // The failed wglMakeCurrent leaves no context current, not the one made current earlier.
    EXPECT_EQ(wglGetCurrentContext(), 0u);
}

TEST_F(HeadlessGl, TheFrameLogKeepsTheLastFramesUntilCleared) {
    ASSERT_EQ(SetPixelFormat(window_, 1, nullptr), TRUE);
    // Even this failed swap is logged as a frame, with swapped false. The count below depends on
    // that.
    EXPECT_EQ(SwapBuffers(other_window_), FALSE) << "no pixel format";
    // With capacity C, swaps is C + 6. One failed swap plus the C + 5 loop swaps make frames 1 to
    // C + 6. The log keeps the last C of them, so it runs from frame 7 to frame C + 6.
    const std::size_t swaps = velmarin::platform::kFrameLogCapacity + 6;
    for (std::size_t i = 1; i < swaps; ++i) SwapBuffers(window_);

    auto log = velmarin::platform::frame_log();
    ASSERT_EQ(log.size(), velmarin::platform::kFrameLogCapacity);
    EXPECT_EQ(log.front().frame, swaps - velmarin::platform::kFrameLogCapacity + 1);
    EXPECT_EQ(log.back().frame, swaps);
    // No context was ever made current, so each record carries 0.
    EXPECT_EQ(log.back().context, 0u);

    // Clearing empties the log and restarts frame numbering, so the next swap is frame 1 again.
    velmarin::platform::clear_frame_log();
    EXPECT_TRUE(velmarin::platform::frame_log().empty());
    SwapBuffers(window_);
    log = velmarin::platform::frame_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].frame, 1u);
}

TEST_F(HeadlessGl, TheGreyPaletteIsRealisedOnAnEightBitFormat) {
    // Replaces the default list: index 1 is 24-bit RGBA and index 2 is 8-bit colour index.
    driver_->set_formats({format(24), format(8, false)});
    ASSERT_EQ(SetPixelFormat(window_, 2, nullptr), TRUE);

    // The palette set-up: describe the window's format, and where it needs a
    // palette build a grey ramp of 2^cColorBits entries.
    PIXELFORMATDESCRIPTOR pfd{};
    // The returned 2 is the format count, not the index described.
    ASSERT_EQ(DescribePixelFormat(window_, GetPixelFormat(window_), sizeof pfd, &pfd), 2);
    ASSERT_TRUE(pfd.dwFlags & PFD_NEED_PALETTE);
    ASSERT_EQ(pfd.cColorBits, 8);
    LOGPALETTE palette{};
    palette.palVersion = 0x300;
    // 1 << 8 gives 256 entries, the most this LOGPALETTE accepts according to the size cases in
    // CreatePaletteChecksVersionAndSize.
    palette.palNumEntries = 1 << pfd.cColorBits;
    for (int i = 0; i < palette.palNumEntries; ++i) {
        const BYTE grey = static_cast<BYTE>(i);
        palette.palPalEntry[i] = {grey, grey, grey, 0};
    }
    const HPALETTE handle = CreatePalette(&palette);
    ASSERT_NE(handle, 0u);
    // SelectPalette returns the palette it replaces, here the window's default, so it is nonzero.
    EXPECT_NE(SelectPalette(window_, handle, FALSE), 0u) << "the default palette";
    // All 256 entries are mapped because the window's format needs a palette.
    EXPECT_EQ(RealizePalette(window_), 256u);

    const auto selections = velmarin::platform::palette_selections();
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].hdc, window_);
    EXPECT_EQ(selections[0].palette, handle);
    EXPECT_EQ(selections[0].force_background, FALSE);
    const auto realizations = velmarin::platform::palette_realizations();
    ASSERT_EQ(realizations.size(), 1u);
    EXPECT_EQ(realizations[0].palette, handle);
    EXPECT_EQ(realizations[0].mapped, 256u);
    ASSERT_EQ(realizations[0].entries.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        const PALETTEENTRY& e = realizations[0].entries[static_cast<std::size_t>(i)];
        EXPECT_TRUE(e.peRed == i && e.peGreen == i && e.peBlue == i && e.peFlags == 0)
            << "entry " << i;
    }
}

// On a 24-bit format the realization is still recorded with all 16 entries, but none are mapped.
// Reselecting the default then hands back the palette selected here.
TEST_F(HeadlessGl, ATrueColourFormatMapsNoPaletteEntries) {
    ASSERT_EQ(SetPixelFormat(window_, 1, nullptr), TRUE);
    LOGPALETTE palette{};
    palette.palVersion = 0x300;
    palette.palNumEntries = 16;
    const HPALETTE handle = CreatePalette(&palette);
    const HPALETTE default_palette = SelectPalette(window_, handle, FALSE);
    EXPECT_EQ(RealizePalette(window_), 0u);
    EXPECT_EQ(SelectPalette(window_, default_palette, TRUE), handle);

    const auto realizations = velmarin::platform::palette_realizations();
    ASSERT_EQ(realizations.size(), 1u);
    EXPECT_EQ(realizations[0].entries.size(), 16u);
    EXPECT_EQ(realizations[0].mapped, 0u);
}

// Only version 0x300 with 1 to 256 entries is accepted. A null record and a handle CreatePalette
// never returned are rejected.
TEST_F(HeadlessGl, CreatePaletteChecksVersionAndSize) {
    struct Case {
        const char* name;
        WORD version;
        WORD entries;
        bool created;
    };
    const Case cases[] = {
        {"256 entries", 0x300, 256, true},
        {"one entry", 0x300, 1, true},
        {"more than the record holds", 0x300, 257, false},
        {"another version", 0x200, 16, false},
    };
    for (const auto& c : cases) {
        LOGPALETTE palette{};
        palette.palVersion = c.version;
        palette.palNumEntries = c.entries;
        EXPECT_EQ(CreatePalette(&palette) != 0, c.created) << c.name;
    }
    EXPECT_EQ(CreatePalette(nullptr), 0u);
    EXPECT_EQ(SelectPalette(window_, 0xBAD, FALSE), 0u) << "not a palette";
}

}  // namespace
