// The viewer drawing for real: Form1 loads on the display's GL with the
// embedded panorama, and what its redraws put on the screen is read back
// from the window, together with the matrices each buffer swap was made
// with.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool, ...) must come after the test framework.
#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "end_forms.h"
#include "panorama_marks.h"
#include "scratch_folder.h"
#include "velmarin/forms/forms.h"
#include "velmarin/platform/gdi32.h"
#include "velmarin/viewer/form1.h"
#include "velmarin/x11/install.h"
#include "x11_test_display.h"

namespace velmarin::viewer {
namespace {

using test::mark_colour;
using test::Rgb;

// Linear filtering between texels and the JPEG's own error.
constexpr int kColourTolerance = 30;

double radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

// One Form1 for the whole executable, loaded and shown on the display the
// way Main shows it. Every test starts from the start view, drawn afresh.
// The message loop never runs, so neither the tour nor the notice timer
// moves the view behind a test's back.
class ViewerRender : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        forms::set_end_hook([] {});
        scratch_.emplace("render");
        setenv("VELMARIN_DRIVE_C", (*scratch_ / "C").c_str(), 1);
        x11::install_drivers(nullptr);
        form_ = &forms::instance<Form1>();
        form_->Show();
        // The notice is a window of its own over the centre; its timer would
        // hide it after five seconds.
        form_->Foto_Orta_Mesaj.Visible(false);
        form_->Foto_Dusuk_Mesaj.Visible(false);
        screen_ = XOpenDisplay(nullptr);
    }

    static void TearDownTestSuite() {
        if (screen_ != nullptr) XCloseDisplay(screen_);
        test::end_and_release_forms();
        // The GL driver's contexts go before the connection they live on.
        x11::uninstall_drivers();
        unsetenv("VELMARIN_DRIVE_C");
        scratch_.reset();
    }

    void SetUp() override {
        ASSERT_NE(screen_, nullptr);
        restore_start_view();
    }

    // The start view at the full size, drawn, with an empty frame log.
    static void restore_start_view() {
        Form1& form = *form_;
        if (form.Picture1.ScaleWidth() != full_width() ||
            form.Picture1.ScaleHeight() != full_height()) {
            form.Move(0, 0, forms::Screen().Width(), forms::Screen().Height());
        }
        form.RotX = 0;
        form.RotY = 0;
        form.RotZ = 0;
        form.ViewScale = 0.6f;
        form.FieldOfView = 100;
        form.FullRedraw();
        platform::clear_frame_log();
    }

    static int full_width() {
        return static_cast<int>(forms::Screen().Width() / forms::Screen().TwipsPerPixelX());
    }
    static int full_height() {
        return static_cast<int>(forms::Screen().Height() / forms::Screen().TwipsPerPixelY());
    }

    // One row of what Picture1 shows on the screen, left to right.
    static std::vector<Rgb> row(int y) {
        const int width = static_cast<int>(form_->Picture1.ScaleWidth());
        std::vector<Rgb> pixels;
        for (const platform::Rgb& shown :
             test::snapshot(screen_, form_->Picture1.hWnd(), 0, y, width, 1).pixels)
            pixels.push_back({shown.r, shown.g, shown.b});
        return pixels;
    }

    // The mean of the 3 x 3 pixels around the centre of Picture1.
    static Rgb centre() {
        const int cx = static_cast<int>(form_->Picture1.ScaleWidth()) / 2;
        const int cy = static_cast<int>(form_->Picture1.ScaleHeight()) / 2;
        Rgb sum;
        for (int y = cy - 1; y <= cy + 1; ++y) {
            const std::vector<Rgb> pixels = row(y);
            for (int x = cx - 1; x <= cx + 1; ++x) {
                sum.r += pixels.at(static_cast<std::size_t>(x)).r;
                sum.g += pixels.at(static_cast<std::size_t>(x)).g;
                sum.b += pixels.at(static_cast<std::size_t>(x)).b;
            }
        }
        return {sum.r / 9, sum.g / 9, sum.b / 9};
    }

    static inline Form1* form_ = nullptr;
    // A connection of its own, as any other client reading the screen.
    static inline Display* screen_ = nullptr;
    static inline std::optional<test::ScratchFolder> scratch_;
};

TEST_F(ViewerRender, TheCentreShowsTheMarkTheViewFacesAfterALightRedraw) {
    struct Case {
        const char* what;
        Single rot_x, rot_y;
        const char* mark;
    };
    const Case cases[] = {
        {"the start view faces the painting's sun at (0.75, 0.5)", 0, 0, "start_view"},
        {"a tilt of 90 degrees down faces the floor's medallion, the photograph's bottom row", 90,
         0, "nadir"},
        {"a tilt of 90 degrees up faces the ceiling, the photograph's top row", -90, 0, "zenith"},
        {"a turn of 90 degrees faces larger s: the door at the seam", 0, 90, "seam"},
        {"a turn of -270 degrees needs no wrapping to face the seam", 0, -270, "seam"},
    };
    for (const Case& c : cases) {
        form_->RotX = c.rot_x;
        form_->RotY = c.rot_y;
        form_->LightRedraw();
        const Rgb shown = centre();
        EXPECT_TRUE(test::near(shown, mark_colour(c.mark), kColourTolerance))
            << c.what << ": shows " << shown << ", the mark is " << mark_colour(c.mark);
    }
}

// A small turn to the right moves the scene left on the screen: the centre
// row shows what lay to the right of each point before the turn, where a
// turn the other way would show what lay to the left. The painting's frame
// and sun give the row edges to tell the two apart. (Which way s runs on the
// screen follows from this and the marks above: the start view at s = 0.75
// and the seam 90 degrees to its right.)
TEST_F(ViewerRender, ASmallTurnRightBringsWhatWasRightOfCentreToTheCentre) {
    const int width = static_cast<int>(form_->Picture1.ScaleWidth());
    const int height = static_cast<int>(form_->Picture1.ScaleHeight());
    const int y = height / 2;
    const double cx = width / 2.0;
    const double focal = (height / 2.0) / std::tan(radians(form_->FieldOfView) / 2);
    constexpr double kTurn = 10;
    const std::vector<Rgb> before = row(y);
    form_->RotY = static_cast<Single>(kTurn);
    form_->LightRedraw();
    const std::vector<Rgb> after = row(y);
    ASSERT_EQ(before.size(), after.size());

    // Mean difference per channel between the row after the turn and the row
    // before it, each pixel taken from where the turn by `degrees` brings it.
    const auto mismatch = [&](double degrees) {
        double total = 0;
        int count = 0;
        for (int x = width / 2 - 200; x <= width / 2 + 200; ++x) {
            const double angle = std::atan((x - cx) / focal) + radians(degrees);
            const long from = std::lround(cx + focal * std::tan(angle));
            if (from < 0 || from >= width) continue;
            const Rgb a = after[static_cast<std::size_t>(x)];
            const Rgb b = before[static_cast<std::size_t>(from)];
            total += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            count += 3;
        }
        return total / count;
    };
    const double turned_right = mismatch(kTurn);
    const double mirrored = mismatch(-kTurn);
    EXPECT_LT(turned_right, 6) << "the row is not the start row moved by the turn";
    EXPECT_GT(mirrored, 4 * turned_right) << "the row matches a mirrored turn as well";
}

// The matrices of each frame a redraw swaps: the viewport's size, the field
// of view (read from the projection's y scale) and the turn about the
// vertical axis (read from the model-view matrix).
struct Frame {
    int width, height;
    double field_of_view;
    double rot_y;
};

TEST_F(ViewerRender, EachRedrawSwapsItsFramesWithTheMatricesOfTheirMoment) {
    const int w = full_width(), h = full_height();
    const Single twips_x = forms::Screen().TwipsPerPixelX();
    const Single twips_y = forms::Screen().TwipsPerPixelY();
    struct Case {
        const char* what;
        std::function<void(Form1&)> act;
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        {"a light redraw swaps once, with the projection the last Pohled left",
         [](Form1& f) {
             f.RotY = 10;
             f.FieldOfView = 60;
             f.LightRedraw();
         },
         {{w, h, 100, 10}}},
        {"a full redraw after a zoom shows the new turn with the old field first",
         [](Form1& f) {
             f.RotY = 10;
             f.FieldOfView = 60;
             f.FullRedraw();
         },
         {{w, h, 100, 10}, {w, h, 60, 10}}},
        {"a resize fills the previous viewport first",
         [&](Form1& f) { f.Move(0, 0, 800 * twips_x, 600 * twips_y); },
         {{w, h, 100, 0}, {800, 600, 100, 0}}},
        {"otoc and Pohled swap once; the frames after them take the new projection",
         [](Form1& f) {
             f.RotY = 10;
             f.FieldOfView = 60;
             f.otoc();
             f.Pohled();
             f.LightRedraw();
         },
         {{w, h, 100, 10}, {w, h, 60, 10}}},
    };
    for (const Case& c : cases) {
        restore_start_view();
        c.act(*form_);
        const std::vector<platform::FrameRecord> log = platform::frame_log();
        ASSERT_EQ(log.size(), c.frames.size()) << c.what;
        for (std::size_t i = 0; i < log.size(); ++i) {
            const platform::FrameRecord& got = log[i];
            const Frame& want = c.frames[i];
            const double y_scale = 1 / std::tan(radians(want.field_of_view) / 2);
            ASSERT_TRUE(got.gl_state_read) << c.what;
            EXPECT_TRUE(got.swapped) << c.what << ", frame " << i + 1;
            EXPECT_EQ(got.viewport, (std::array<std::int32_t, 4>{0, 0, want.width, want.height}))
                << c.what << ", frame " << i + 1;
            EXPECT_NEAR(got.projection[5], y_scale, 1e-4) << c.what << ", frame " << i + 1;
            EXPECT_NEAR(got.projection[0], y_scale * want.height / want.width, 1e-4)
                << c.what << ", frame " << i + 1;
            EXPECT_NEAR(got.modelview[0], 0.6 * std::cos(radians(want.rot_y)), 1e-5)
                << c.what << ", frame " << i + 1;
            EXPECT_NEAR(got.modelview[8], 0.6 * std::sin(radians(want.rot_y)), 1e-5)
                << c.what << ", frame " << i + 1;
        }
    }
}

}  // namespace
}  // namespace velmarin::viewer
