// A form on a real X display: the picture box shows its picture inside the
// sunken frame, and the label's text is drawn on the form.
// clang-format off
// gtest before Xlib, whose macros (None, Bool) clash with gtest's names.
#include <gtest/gtest.h>
// clang-format on

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "velmarin/forms/forms.h"
#include "velmarin/platform/display_driver.h"
#include "velmarin/platform/paint.h"
#include "velmarin/resources/resources.h"
#include "velmarin/x11/display.h"
#include "velmarin/x11/x11_paint.h"
#include "x11_test_display.h"

namespace {

namespace forms = velmarin::forms;
using velmarin::platform::Rgb;

// Fixture that installs an X11 display driver, and a paint driver built on that same display, for
// each test, then removes both afterwards.
class X11Forms : public ::testing::Test {
  protected:
    void SetUp() override {
        auto opened = velmarin::x11::open_display(nullptr);
        // The reference is taken before the owning pointer moves into the driver slot, so the
        // paint driver is built on the very display object now installed.
        velmarin::x11::X11Display& display = *opened;
        velmarin::platform::install_display_driver(std::move(opened));
        velmarin::platform::install_paint_driver(
            std::make_unique<velmarin::x11::X11PaintDriver>(display));
        forms::reset_after_end();
    }
    void TearDown() override {
        // Removed in the reverse order of installation: the paint driver goes before the display
        // it was built on.
        velmarin::platform::install_paint_driver(nullptr);
        velmarin::platform::install_display_driver(nullptr);
    }
};

class CardForm : public forms::Form {
  public:
    // The snapshot is expected at 400 by 200 pixels, which is this 6000 by 3000 client size at 15
    // per pixel.
    CardForm()
        : forms::Form({.Caption = "Velmarin",
                       .Border = forms::BorderStyle::none,
                       .Scale = forms::ScaleMode::pixels,
                       .ClientWidth = 6000,
                       .ClientHeight = 3000,
                       .BackColor = forms::vbWhite}) {}

    // The label's Width and Height are read back later to bound the area searched for text.
    forms::Label Label1{*this,
                        {.Caption = "Velmarin Panorama",
                         .Left = 10,
                         .Top = 150,
                         .ForeColor = forms::vbBlack,
                         .Font = {.Name = "Times New Roman", .Size = 14.25f, .Charset = 162}}};
    // The probes put the sunken frame on the box's outer two pixels, from 20 to 139 across and 20
    // to 89 down. The picture starts at 22.
    forms::PictureBox Picture1{
        *this,
        {.Left = 20,
         .Top = 20,
         .Width = 120,
         .Height = 70,
         .Scale = forms::ScaleMode::pixels,
         .Picture = std::make_shared<const velmarin::platform::Picture>(
             velmarin::platform::Picture::from_jpeg(velmarin::resources::yardim()))}};
};

TEST_F(X11Forms, APictureBoxShowsItsPictureInsideTheSunkenFrameAndTheLabelIsDrawn) {
    velmarin::test::TestDisplay test_display;
    CardForm form;
    int paints = 0;
    // Counting Paint calls tells when the box has been drawn at least once.
    form.Picture1.Paint = [&] { ++paints; };
    form.Show();
    // Polls up to 200 times at 10 ms, about two seconds, for the first paint.
    for (int i = 0; i < 200 && paints == 0; ++i) {
        forms::DoEvents();
        usleep(10000);
    }
    ASSERT_GT(paints, 0);
    // Whatever else the display asks for before the picture is taken.
    for (int i = 0; i < 10; ++i) {
        forms::DoEvents();
        // Waits until the server has handled this connection's requests before the next pump.
        XSync(test_display.get(), False);
        usleep(10000);
    }

    const velmarin::test::Snapshot shot = velmarin::test::snapshot(test_display.get(), form.hWnd());
    shot.keep_if_asked("forms-picture-box");
    ASSERT_EQ(shot.width, 400);
    ASSERT_EQ(shot.height, 200);

    // The frame: grey 128 and dark 64 at the top left, white and light grey
    // 212 at the bottom right.
    struct Probe {
        int x, y;
        Rgb expected;
    };
    // Points on the top and left edges are grey 128 outside and 64 inside. Points on the right and
    // bottom are white outside and 212 inside. (300, 50) is the form's background, and (19, 19)
    // lies just outside the box.
    const Probe frame[] = {
        {20, 20, {128, 128, 128}},  {60, 20, {128, 128, 128}},  {20, 50, {128, 128, 128}},
        {21, 21, {64, 64, 64}},     {60, 21, {64, 64, 64}},     {139, 89, {255, 255, 255}},
        {139, 40, {255, 255, 255}}, {80, 89, {255, 255, 255}},  {138, 88, {212, 212, 212}},
        {138, 40, {212, 212, 212}}, {300, 50, {255, 255, 255}}, {19, 19, {255, 255, 255}},
    };
    for (const Probe& p : frame)
        EXPECT_EQ(shot.at(p.x, p.y), p.expected) << "at " << p.x << ", " << p.y;

    // The picture's top left corner fills the inner area.
    const auto& picture = *form.Picture1.Picture();
    const auto picture_at = [&](int x, int y) {
        // Rows are taken as 650 pixels of 3 bytes each, so pixel (50, 30) starts at byte (30*650 +
        // 50)*3 = 58650.
        const auto* p = picture.rgb().data() + (static_cast<std::size_t>(y) * 650 + x) * 3;
        return Rgb{p[0], p[1], p[2]};
    };
    // Each picture pixel (x, y) is expected at (22+x, 22+y); (115, 65) is the last pixel of the
    // 116 by 66 inner area.
    for (const auto& [x, y] : {std::pair{0, 0}, {50, 30}, {115, 65}})
        EXPECT_EQ(shot.at(22 + x, 22 + y), picture_at(x, y)) << "picture at " << x << ", " << y;

    // The label's text: dark pixels inside its box, none beside it.
    const int label_right = 10 + static_cast<int>(form.Label1.Width());
    const int label_bottom = 150 + static_cast<int>(form.Label1.Height());
    int dark_inside = 0;
    // Pixels with red below 100 inside the label's box are counted as drawn text.
    for (int y = 150; y < label_bottom; ++y)
        for (int x = 10; x < label_right; ++x)
            if (shot.at(x, y).r < 100) ++dark_inside;
    EXPECT_GT(dark_inside, 50);
    // A column 5 pixels right of the label must stay white all the way down.
    for (int y = 150; y < label_bottom; ++y)
        EXPECT_EQ(shot.at(label_right + 5, y), (Rgb{255, 255, 255}));
}

// A resource file named by XENVIRONMENT, as a user's session may set one;
// it goes, and the variable with it, when the test ends.
class EnvironmentResources {
  public:
    explicit EnvironmentResources(const std::string& text) {
        // mkstemp replaces the trailing XXXXXX in place, so the string itself becomes the created
        // file's path.
        std::string pattern = (std::filesystem::temp_directory_path() / "velmarin-xenv-XXXXXX");
        const int fd = mkstemp(pattern.data());
        EXPECT_GE(fd, 0);
        if (fd >= 0) {
            EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            close(fd);
            path_ = pattern;
            // XENVIRONMENT is set only when the file was made and written.
            setenv("XENVIRONMENT", path_.c_str(), 1);
        }
    }
    ~EnvironmentResources() {
        // The variable is unset even when no file was made; the file is removed only if its path
        // was kept.
        unsetenv("XENVIRONMENT");
        if (!path_.empty()) std::filesystem::remove(path_);
    }
    // Copies are deleted so that a single object owns the file and the variable.
    EnvironmentResources(const EnvironmentResources&) = delete;
    EnvironmentResources& operator=(const EnvironmentResources&) = delete;

  private:
    std::string path_;
};

TEST(X11Resolution, OneResolutionFromTheEnvironmentLaysOutFormsAndSizesText) {
    EnvironmentResources resources("Xft.dpi: 144\n");
    auto opened = velmarin::x11::open_display(nullptr);
    velmarin::x11::X11Display& display = *opened;
    velmarin::platform::install_display_driver(std::move(opened));
    auto paint = std::make_unique<velmarin::x11::X11PaintDriver>(display);
    // The font is resolved while the paint driver exists; only the returned value is checked
    // below.
    const auto font = paint->resolved_font({.name = "Times New Roman", .size_points = 12});
    paint.reset();

    EXPECT_EQ(velmarin::platform::display_dpi().x, 144);
    EXPECT_EQ(velmarin::platform::display_dpi().y, 144);
    // At 144 pixels an inch, a pixel is 1440/144 = 10 twips, since an inch is 1440 twips.
    EXPECT_EQ(forms::Screen().TwipsPerPixelX(), 10);
    EXPECT_EQ(forms::Screen().TwipsPerPixelY(), 10);
    EXPECT_EQ(font.pixel_size, 24) << "12 points at 144 pixels an inch";
    // Only the display driver is removed, because this test never installed a paint driver.
    velmarin::platform::install_display_driver(nullptr);
}

}  // namespace
