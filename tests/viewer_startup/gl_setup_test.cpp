// The GL set-up of the viewer: the pixel-format request and the format it
// picks, the start values and the context on Picture1, the two error boxes,
// a context that cannot be created, and the grey palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "startup_fixture.h"
#include "velmarin/forms/forms.h"
#include "velmarin/headless/headless_gl.h"
#include "velmarin/platform/dialog.h"
#include "velmarin/platform/error.h"
#include "velmarin/platform/gdi32.h"
#include "velmarin/platform/user32.h"
#include "velmarin/viewer/form1.h"
#include "velmarin/viewer/glinicializace.h"

namespace velmarin::viewer {
namespace {

using CallKind = headless::HeadlessGlDriver::CallKind;
using platform::PixelFormatDescription;

// A description that satisfies every part of the request: double buffering, 24 colour bits at 8
// per channel and 24 depth bits, with every other field left as PixelFormatDescription starts it.
PixelFormatDescription usable() {
    PixelFormatDescription f;
    f.double_buffer = true;
    f.color_bits = 24;
    f.red_bits = f.green_bits = f.blue_bits = 8;
    f.depth_bits = 24;
    return f;
}

// Copies usable() and applies one change to it, so each format in a table differs from the usable
// one in a single field.
template <class Change>
PixelFormatDescription usable_but(Change change) {
    PixelFormatDescription f = usable();
    change(f);
    return f;
}

class GlSetUp : public test::StartupRunTime {
  protected:
    // Fresh drivers, the GL driver offering these formats, and a window to
    // draw on with nothing bound yet.
    void offer(std::vector<PixelFormatDescription> formats,
               std::unique_ptr<headless::HeadlessGlDriver> driver =
                   std::make_unique<headless::HeadlessGlDriver>()) {
        // The formats go onto the driver before install takes it over, since after the move
        // `driver` here no longer points at anything.
        driver->set_formats(std::move(formats));
        install(std::move(driver));
        // The window comes after install, so it belongs to the display that install just set up;
        // each call to offer starts again with nothing bound.
        surface = display->create_window({.width = 64, .height = 64});
    }

    // True when the GL driver has recorded at least one call of the given kind, in any position.
    bool called(CallKind kind) const {
        return std::any_of(gl->calls().begin(), gl->calls().end(),
                           [&](const auto& call) { return call.kind == kind; });
    }

    // Stays 0 until offer creates the window.
    HDC surface = 0;
};

TEST_F(GlSetUp, TheRequestIsDoubleBufferedOpenGlRgbaWith24ColourAnd24DepthBits) {
    const PIXELFORMATDESCRIPTOR request = GLinicializace::pixel_format_request();
    std::uint8_t expected[40] = {0x28, 0x00, 0x02, 0x00, 0x21, 0x00, 0x00, 0x00, 0x00, 0x18};
    expected[23] = 0x18;
    std::uint8_t bytes[40];
    static_assert(sizeof request == sizeof bytes);
    std::memcpy(bytes, &request, sizeof bytes);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
}

// Each set of formats tells one part of the request from its neighbours: the
// format SetupPixelFormat binds is the one that only the exact request picks.
TEST_F(GlSetUp, SetupPixelFormatChoosesAndSetsTheFormatTheRequestAsksFor) {
    struct Case {
        const char* what;
        std::vector<PixelFormatDescription> formats;
        int expected;
    };
    // `expected` is the 1-based position that GetPixelFormat reports. In "double buffer required"
    // the first format lacks double buffering, so 2 is picked. In "nothing else" five formats
    // carry extra buffers or stereo, and only the plain sixth should be bound.
    const Case cases[] = {
        {"double buffer required",
         {usable_but([](auto& f) { f.double_buffer = false; }), usable()},
         2},
        {"OpenGL required", {usable_but([](auto& f) { f.support_opengl = false; }), usable()}, 2},
        {"RGBA required", {usable_but([](auto& f) { f.rgba = false; }), usable()}, 2},
        {"drawing to a window not required",
         {usable_but([](auto& f) { f.draw_to_window = false; })},
         1},
        {"24 colour bits",
         {usable_but([](auto& f) { f.color_bits = 32; }),
          usable_but([](auto& f) { f.color_bits = 16; }), usable()},
         3},
        {"24 depth bits",
         {usable_but([](auto& f) { f.depth_bits = 32; }),
          usable_but([](auto& f) { f.depth_bits = 16; }), usable()},
         3},
        {"nothing else",
         {usable_but([](auto& f) { f.alpha_bits = 8; }),
          usable_but([](auto& f) { f.stencil_bits = 8; }), usable_but([](auto& f) {
              f.accum_red_bits = f.accum_green_bits = f.accum_blue_bits = 16;
          }),
          usable_but([](auto& f) { f.aux_buffers = 2; }),
          usable_but([](auto& f) { f.stereo = true; }), usable()},
         6},
    };
    // Each case calls offer again, so the format bound in one case cannot carry over into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        offer(c.formats);
        // `ends` reports whether the call ended the program; a successful choice must not end it.
        EXPECT_FALSE(ends([this] { GLinicializace::SetupPixelFormat(surface); }));
        EXPECT_EQ(GetPixelFormat(surface), c.expected);
        EXPECT_TRUE(dialogs->shown().empty());
    }
}

// Load runs the whole GL set-up on Picture1, and the recorded calls show the order it needs: bind
// a format, create a context, then make that context current.
TEST_F(GlSetUp, LeavesScaleRotationsAndACurrentContextOnPicture1) {
    Form1& form = forms::instance<Form1>();
    form.Load();

    EXPECT_EQ(form.ViewScale, 0.6f);
    EXPECT_EQ(form.RotX, 0.0f);
    EXPECT_EQ(form.RotY, 0.0f);
    EXPECT_EQ(form.RotZ, 0.0f);
    const HWND picture = form.Picture1.hWnd();
    const auto& calls = gl->calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0],
              (headless::HeadlessGlDriver::Call{CallKind::bind_format, picture, 0, 0, true}));
    EXPECT_EQ(calls[1].kind, CallKind::create_context);
    EXPECT_EQ(calls[1].window, picture);
    ASSERT_NE(calls[1].context, 0u);
    // The context made current must be the exact one returned by create_context in the call
    // before.
    EXPECT_EQ(calls[2], (headless::HeadlessGlDriver::Call{CallKind::make_current, picture, -1,
                                                          calls[1].context, true}));
    // The context must still be current after Load returns, not only during the make_current call.
    EXPECT_EQ(wglGetCurrentContext(), calls[1].context);
    EXPECT_TRUE(dialogs->shown().empty());
}

// A failed set-up shows one box, ends the program inside Load, and leaves
// nothing of the later steps behind: no format, no context, no hook, and
// the pointer still shows.
struct FailureCase {
    const char* name;
    std::vector<PixelFormatDescription> formats;
    // The text is text_start, a support telephone number where there is one,
    // then text_end.
    std::string text_start;
    // The box's text must have digits or blanks between the two fixed parts exactly when this is
    // true.
    bool telephone_number;
    std::string text_end;
    const char* title;
    platform::DialogIcon icon;
};

class GlSetUpFailure : public test::StartupTable<FailureCase> {};

TEST_P(GlSetUpFailure, ShowsOneBoxAndEndsTheProgram) {
    const FailureCase& c = GetParam();
    gl->set_formats(c.formats);
    Form1& form = forms::instance<Form1>();

    // Load must end the program rather than return normally.
    EXPECT_TRUE(ends([&] { form.Load(); }));
    EXPECT_TRUE(forms::ended());
    EXPECT_EQ(forms::end_status(), 1) << "a viewer that could not start does not report success";
    ASSERT_EQ(dialogs->shown().size(), 1u);
    const platform::DialogSpec& box = dialogs->shown()[0];
    // This guard keeps the substr arithmetic below from underflowing when the box's text is
    // shorter than the two fixed parts together.
    ASSERT_GE(box.text.size(), c.text_start.size() + c.text_end.size()) << box.text;
    EXPECT_TRUE(box.text.starts_with(c.text_start)) << box.text;
    EXPECT_TRUE(box.text.ends_with(c.text_end)) << box.text;
    // The part between the fixed start and end: for the text "A 12 3 B", with start "A " and end "
    // B", this leaves "12 3".
    const std::string between = box.text.substr(
        c.text_start.size(), box.text.size() - c.text_start.size() - c.text_end.size());
    EXPECT_EQ(!between.empty(), c.telephone_number) << box.text;
    EXPECT_TRUE(std::all_of(between.begin(), between.end(), [](char ch) {
        return std::isdigit(static_cast<unsigned char>(ch)) || ch == ' ';
    })) << box.text;
    EXPECT_EQ(box.title, c.title);
    EXPECT_EQ(box.icon, c.icon);
    EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});

    // Not even bind_format is recorded, so the failure comes before any format is set on Picture1.
    EXPECT_TRUE(gl->calls().empty());
    EXPECT_FALSE(display->pointer_hidden());
    // The wheel hook that Load installs on Picture1 after the set-up must not be in place.
    EXPECT_NE(GetWindowLongA(form.Picture1.hWnd(), GWL_WNDPROC),
              reinterpret_cast<LONG_PTR>(&GLinicializace::WheelProc));
}

// Only the last of 40000 formats fits: its index does not fit 16 bits.
std::vector<PixelFormatDescription> index_beyond_16_bits() {
    // The 39999 formats without OpenGL support come first, so the only usable format is number
    // 40000. That is above 32767, the largest signed 16-bit value.
    std::vector<PixelFormatDescription> formats(
        39999, usable_but([](auto& f) { f.support_opengl = false; }));
    formats.push_back(usable());
    return formats;
}

// The first case offers no formats at all. The second case's box has a telephone number in the
// middle of its text and no icon.
const FailureCase kFailures[] = {
    {"no_pixel_format",
     {},
     "Fatal Error: Could not retrieve pixel format!",
     false,
     "",
     "Fatal Error In Ondravik",
     platform::DialogIcon::critical},
    {"index_beyond_16_bits", index_beyond_16_bits(), "Hata Oluştu - ", true,
     " Telefona bildire bildirebilirsiniz?", "Ondravik", platform::DialogIcon::none},
};

// Each instance of the test is named after its case, for example
// Failures/GlSetUpFailure.no_pixel_format.
INSTANTIATE_TEST_SUITE_P(Failures, GlSetUpFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Returns 0 for every request, so the viewer never receives a context.
class NoContextGl : public headless::HeadlessGlDriver {
  public:
    std::uint32_t create_context(HWND, int) override { return 0; }
};

// A failed context shows no box and does not end the program; Load carries on with its later
// steps.
TEST_F(GlSetUp, AContextThatCannotBeCreatedGoesUnnoticedAndTheViewerLoadsOn) {
    offer({usable()}, std::make_unique<NoContextGl>());
    Form1& form = forms::instance<Form1>();

    EXPECT_FALSE(ends([&] { form.Load(); }));
    EXPECT_TRUE(dialogs->shown().empty());
    // With no context made current, the current context stays 0.
    EXPECT_EQ(wglGetCurrentContext(), 0u);
    // The texture load ran, and so did the steps of Load after the set-up.
    EXPECT_TRUE(form.Foto_Orta_Mesaj.Visible());
    EXPECT_EQ(GetWindowLongA(form.Picture1.hWnd(), GWL_WNDPROC),
              reinterpret_cast<LONG_PTR>(&GLinicializace::WheelProc));
    EXPECT_TRUE(display->pointer_hidden());
    // After Load, Picture1 measures 1024 by 768 even though GL has no context.
    EXPECT_EQ(form.Picture1.Width(), 1024);
    EXPECT_EQ(form.Picture1.Height(), 768);
}

TEST_F(GlSetUp, SetupPaletteRealisesAGreyRampOnlyWhereTheFormatNeedsOne) {
    // `fails` expects SetupPalette to throw a RuntimeError.
    struct Case {
        const char* what;
        PixelFormatDescription format;
        bool fails;
        std::size_t greys;  // 0: no palette at all
    };
    // An 8-bit format gets 2^8 = 256 greys and a 4-bit colour index format gets 2^4 = 16. A 16-bit
    // colour index format throws before it selects anything, and true colour needs no palette at
    // all.
    const Case cases[] = {
        {"8-bit colour", usable_but([](auto& f) { f.color_bits = 8; }), false, 256},
        {"4-bit colour index", usable_but([](auto& f) {
             f.rgba = false;
             f.color_bits = 4;
         }),
         false, 16},
        {"16-bit colour index", usable_but([](auto& f) {
             f.rgba = false;
             f.color_bits = 16;
         }),
         true, 0},
        {"true colour", usable(), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        offer({c.format});
        const PIXELFORMATDESCRIPTOR request = GLinicializace::pixel_format_request();
        // Binds the single offered format as format 1 directly, so this test does not depend on
        // how SetupPixelFormat chooses.
        ASSERT_TRUE(SetPixelFormat(surface, 1, &request));
        // Clears earlier palette records so that only SetupPalette's selections and realisations
        // are counted.
        platform::clear_palette_log();

        bool failed = false;
        try {
            GLinicializace::SetupPalette(surface);
        } catch (const RuntimeError&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails);

        const auto selections = platform::palette_selections();
        const auto realizations = platform::palette_realizations();
        if (c.greys == 0) {
            EXPECT_TRUE(selections.empty());
            EXPECT_TRUE(realizations.empty());
            continue;
        }
        ASSERT_EQ(selections.size(), 1u);
        EXPECT_EQ(selections[0].hdc, surface);
        EXPECT_NE(selections[0].palette, 0u);
        EXPECT_EQ(selections[0].force_background, FALSE);
        ASSERT_EQ(realizations.size(), 1u);
        EXPECT_EQ(realizations[0].palette, selections[0].palette);
        const auto& entries = realizations[0].entries;
        ASSERT_EQ(entries.size(), c.greys);
        // Entry i must be the grey (i, i, i) with no flags: in the 16-entry ramp the levels run 0
        // to 15, and in the 256-entry ramp they run 0 to 255.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto level = static_cast<BYTE>(i);
            EXPECT_EQ(entries[i].peRed, level) << i;
            EXPECT_EQ(entries[i].peGreen, level) << i;
            EXPECT_EQ(entries[i].peBlue, level) << i;
            EXPECT_EQ(entries[i].peFlags, 0) << i;
        }
    }
}

}  // namespace
}  // namespace velmarin::viewer
