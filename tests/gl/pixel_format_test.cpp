/*
 * Tests the two pure functions behind ChoosePixelFormat and DescribePixelFormat, with no driver or
 * window involved. choose_pixel_format ranks a list of PixelFormatDescription against a request
 * and returns the 1-based index of the best one, or 0 when none fits. describe_pixel_format turns
 * one description into the Windows record. Requests start from the viewer's and override a few
 * fields. Formats are built by copying a default double-buffered RGBA description and changing one
 * field each.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gl_test_support.h"
#include "velmarin/platform/gdi32.h"

namespace {

using velmarin::gltest::viewer_request;
using velmarin::platform::choose_pixel_format;
using velmarin::platform::describe_pixel_format;
using velmarin::platform::PixelFormatDescription;

// Flag values in the cases are the Windows constants: 0x20 is PFD_SUPPORT_OPENGL, 0x01 is
// PFD_DOUBLEBUFFER and 0x04 is PFD_DRAW_TO_WINDOW. So 0x21 is the viewer's pair of flags, and 0x25
// adds window drawing.
PIXELFORMATDESCRIPTOR request(DWORD flags, BYTE type = PFD_TYPE_RGBA, BYTE color = 24,
                              BYTE depth = 24) {
    PIXELFORMATDESCRIPTOR r = viewer_request();
    r.dwFlags = flags;
    r.iPixelType = type;
    r.cColorBits = color;
    r.cDepthBits = depth;
    return r;
}

// Relies on the description's defaults being RGBA, OpenGL-capable and window-capable. kIndex8,
// kNoGl and kNoWindow each switch one of these off.
PixelFormatDescription rgba(int color, int depth, bool double_buffer = true) {
    PixelFormatDescription f;
    f.double_buffer = double_buffer;
    f.color_bits = color;
    f.depth_bits = depth;
    return f;
}

// Takes the description by value, so each constant gets its own changed copy and the base stays as
// built.
template <typename Change>
PixelFormatDescription with(PixelFormatDescription f, Change change) {
    change(f);
    return f;
}

const PixelFormatDescription kSingle = rgba(24, 24, false);
const PixelFormatDescription kExact = rgba(24, 24);
const PixelFormatDescription kNative32 =
    with(rgba(24, 32), [](auto& f) { f.native_to_window = true, f.alpha_bits = 8; });
const PixelFormatDescription kIndex8 = with(rgba(8, 24), [](auto& f) { f.rgba = false; });
const PixelFormatDescription kNoGl = with(rgba(24, 24), [](auto& f) { f.support_opengl = false; });
const PixelFormatDescription kNoWindow =
    with(rgba(24, 24), [](auto& f) { f.draw_to_window = false; });
const PixelFormatDescription kStencil = with(rgba(24, 24), [](auto& f) { f.stencil_bits = 8; });
const PixelFormatDescription kAccum = with(rgba(24, 24), [](auto& f) {
    f.accum_red_bits = f.accum_green_bits = f.accum_blue_bits = f.accum_alpha_bits = 16;
});
const PixelFormatDescription kAux = with(rgba(24, 24), [](auto& f) { f.aux_buffers = 2; });

TEST(ChoosePixelFormatScoring, PicksTheBestFormatForEachRequest) {
    struct Case {
        const char* name;
        std::vector<PixelFormatDescription> formats;
        PIXELFORMATDESCRIPTOR request;
        int expected;
    };
    // Expected values are 1-based and 0 means nothing fits. In the first case, kSingle lacks
    // double buffering and rgba(24, 16) has too little depth. kStencil and kAccum bring buffers
    // that were not asked for, which leaves kExact at position 4. Closeness only orders formats
    // that already meet the request: 16 colour bits lose to 30, but 24 beats 30. With
    // PFD_DEPTH_DONTCARE, depth no longer separates the formats, and the first one wins.
    const Case cases[] = {
        {"viewer: the exact format among near misses",
         {kSingle, rgba(24, 16), kStencil, kExact, kAccum},
         viewer_request(),
         4},
        {"viewer: the window's own format ranks first once the request is met",
         {kExact, kNative32},
         viewer_request(),
         2},
        {"viewer: window-capable although PFD_DRAW_TO_WINDOW is not asked",
         {kNoWindow, rgba(16, 16)},
         viewer_request(),
         2},
        {"viewer: no double-buffered format", {kSingle, kIndex8}, viewer_request(), 0},
        {"viewer: no format at all", {}, viewer_request(), 0},
        {"viewer: no OpenGL format", {kNoGl}, viewer_request(), 0},
        {"viewer: RGBA, not colour index", {kIndex8, kExact}, viewer_request(), 2},
        {"colour index when asked", {kExact, kIndex8}, request(0x21, PFD_TYPE_COLORINDEX, 8), 2},
        {"an unknown pixel type", {kExact}, request(0x21, 7), 0},
        {"PFD_DRAW_TO_WINDOW asked: only window formats", {kNoWindow}, request(0x25), 0},
        {"colour: at least the request before closeness",
         {rgba(16, 24), rgba(30, 24)},
         viewer_request(),
         2},
        {"colour: the closest of the larger", {rgba(30, 24), rgba(24, 24)}, viewer_request(), 2},
        {"depth: at least the request", {rgba(24, 16), rgba(24, 32)}, viewer_request(), 2},
        {"depth: the closest", {rgba(24, 32), rgba(24, 24), rgba(24, 16)}, viewer_request(), 2},
        {"depth: don't care", {rgba(24, 16), rgba(24, 32)}, request(0x21 | PFD_DEPTH_DONTCARE), 1},
        {"no unrequested stencil, accumulation or aux buffers",
         {kStencil, kAccum, kAux, kExact},
         viewer_request(),
         4},
        {"requested stencil is preferred",
         {kExact, kStencil},
         [] {
             auto r = viewer_request();
             r.cStencilBits = 8;
             return r;
         }(),
         2},
        {"single buffer preferred when double is not asked", {kExact, kSingle}, request(0x20), 2},
        {"double buffer don't care takes the first",
         {kSingle, kExact},
         request(0x21 | PFD_DOUBLEBUFFER_DONTCARE),
         1},
        {"a tie goes to the lower index", {kExact, kExact}, viewer_request(), 1},
        {"drawing to a bitmap is not offered", {kExact}, request(0x21 | PFD_DRAW_TO_BITMAP), 0},
        {"drawing through GDI is not offered", {kExact}, request(0x21 | PFD_SUPPORT_GDI), 0},
    };
    // The lists are ranked as given, so equal formats fall back to the lower index.
    for (const auto& c : cases)
        EXPECT_EQ(choose_pixel_format(c.formats, c.request), c.expected) << c.name;
}

// Checks the record built from each description, including flags derived from buffer layout and
// colour depth.
TEST(DescribePixelFormatRecord, FillsTheWindowsRecordFromADescription) {
    const PixelFormatDescription truecolour = with(rgba(24, 24), [](auto& f) {
        f.red_bits = f.green_bits = f.blue_bits = 8;
        f.red_shift = 16;
        f.green_shift = 8;
        f.alpha_bits = 8;
        f.alpha_shift = 24;
        f.stencil_bits = 8;
        f.accum_red_bits = f.accum_green_bits = f.accum_blue_bits = 16;
    });
    const PixelFormatDescription rgb332 = with(rgba(8, 16), [](auto& f) {
        f.red_bits = f.green_bits = 3;
        f.blue_bits = 2;
    });
    struct Case {
        const char* name;
        PixelFormatDescription format;
        DWORD flags;
        BYTE type, color, depth, stencil, alpha, alpha_shift, red_shift, accum;
    };
    // The flags are built up from bits. 0x25 is window, OpenGL and double buffer. The
    // single-buffered format drops 0x01 to give 0x24. Eight colour bits, RGBA or not, add
    // PFD_NEED_PALETTE (0x80) to give 0xA5. kNoWindow loses 0x04 to give 0x21. cAccumBits is the
    // sum of the accumulation channels: 16 + 16 + 16 + 0 = 48.
    const Case cases[] = {
        {"true colour", truecolour, 0x25, PFD_TYPE_RGBA, 24, 24, 8, 8, 24, 16, 48},
        {"single-buffered", kSingle, 0x24, PFD_TYPE_RGBA, 24, 24, 0, 0, 0, 0, 0},
        {"8-bit RGBA needs a palette", rgb332, 0xA5, PFD_TYPE_RGBA, 8, 16, 0, 0, 0, 0, 0},
        {"colour index needs a palette", kIndex8, 0xA5, PFD_TYPE_COLORINDEX, 8, 24, 0, 0, 0, 0, 0},
        {"not for windows", kNoWindow, 0x21, PFD_TYPE_RGBA, 24, 24, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const PIXELFORMATDESCRIPTOR pfd = describe_pixel_format(c.format);
        // 40 is the byte size of PIXELFORMATDESCRIPTOR, and version 1 is the only one used. These
        // fields and the main-plane layer do not depend on the description.
        EXPECT_EQ(pfd.nSize, 40) << c.name;
        EXPECT_EQ(pfd.nVersion, 1) << c.name;
        EXPECT_EQ(pfd.dwFlags, c.flags) << c.name;
        EXPECT_EQ(pfd.iPixelType, c.type) << c.name;
        EXPECT_EQ(pfd.cColorBits, c.color) << c.name;
        EXPECT_EQ(pfd.cDepthBits, c.depth) << c.name;
        EXPECT_EQ(pfd.cStencilBits, c.stencil) << c.name;
        EXPECT_EQ(pfd.cAlphaBits, c.alpha) << c.name;
        EXPECT_EQ(pfd.cAlphaShift, c.alpha_shift) << c.name;
        EXPECT_EQ(pfd.cRedShift, c.red_shift) << c.name;
        EXPECT_EQ(pfd.cAccumBits, c.accum) << c.name;
        EXPECT_EQ(pfd.iLayerType, PFD_MAIN_PLANE) << c.name;
    }
}

}  // namespace
