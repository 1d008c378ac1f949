// The screen and application objects, form windows as the display sees them,
// message boxes and saving pictures.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "forms_fixture.h"
#include "scratch_folder.h"
#include "velmarin/forms/errors.h"
#include "velmarin/platform/user32.h"
#include "velmarin/resources/resources.h"

namespace forms_test {
namespace {

using forms::BorderStyle;
using velmarin::platform::DialogIcon;
using velmarin::platform::Frame;

// The display is 1024 x 768 pixels at each resolution tried, and a pixel is 1440 / dpi twips: 1024
// × 15 = 15360 at 96 dpi, 1024 × 12 = 12288 at 120, and 1024 × 7.5 = 7680 at 192.
TEST_F(FormsTest, TheScreenMeasuresInTwipsFromTheDisplaysResolution) {
    struct Case {
        double dpi;
        forms::Single twips_per_pixel, width, height;
    };
    const Case cases[] = {{96, 15, 15360, 11520}, {120, 12, 12288, 9216}, {192, 7.5f, 7680, 5760}};
    for (const Case& c : cases) {
        display->set_dpi(c.dpi, c.dpi);
        EXPECT_EQ(forms::Screen().TwipsPerPixelX(), c.twips_per_pixel) << c.dpi;
        EXPECT_EQ(forms::Screen().TwipsPerPixelY(), c.twips_per_pixel) << c.dpi;
        EXPECT_EQ(forms::Screen().Width(), c.width) << c.dpi;
        EXPECT_EQ(forms::Screen().Height(), c.height) << c.dpi;
    }
}

TEST_F(FormsTest, FormWindowsCarryTheirBorderTaskListEntryAndIcon) {
    const auto icon = velmarin::resources::icon_rgb();
    forms::set_program_icon(48, 48, icon);
    LoggingForm framed(log, "Framed",
                       {.Caption = "Velmarin",
                        .Border = BorderStyle::fixed_single,
                        .ClientWidth = 9750,
                        .ClientHeight = 3615,
                        .StartUp = forms::StartUpPosition::center_screen,
                        .HasIcon = true});
    LoggingForm bare(log, "Bare", {.Border = BorderStyle::none, .ShowInTaskbar = false});
    framed.Show();
    bare.Load();

    const auto* f = display->window(framed.hWnd());
    EXPECT_EQ(f->caption, "Velmarin");
    EXPECT_EQ(f->frame, Frame::fixed);
    // A fixed single border keeps the caption and system menu but drops the maximize box, the
    // minimize box and the sizing frame.
    const auto style = static_cast<DWORD>(GetWindowLongA(framed.hWnd(), GWL_STYLE));
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_THICKFRAME),
              WS_CAPTION | WS_SYSMENU);
    // RECT only holds four numbers here: x, y, width and height. The client area of 9750 x 3615
    // twips is 650 x 241 pixels. Centring on 1024 x 768 gives (1024 − 650) / 2 = 187 and (768 −
    // 241) / 2 = 263.5, which lands on 264.
    EXPECT_EQ((RECT{f->x, f->y, f->width, f->height}), (RECT{187, 264, 650, 241}));
    EXPECT_FALSE(f->skip_taskbar);
    EXPECT_EQ(f->icon_width, 48);
    // The window gets the pixel bytes given to set_program_icon, because the design asks for an
    // icon.
    EXPECT_TRUE(std::equal(icon.begin(), icon.end(), f->icon_rgb.begin(), f->icon_rgb.end()));

    const auto* b = display->window(bare.hWnd());
    EXPECT_EQ(b->frame, Frame::none);
    // A form with no border is made as a popup window.
    EXPECT_NE(static_cast<DWORD>(GetWindowLongA(bare.hWnd(), GWL_STYLE)) & WS_POPUP, 0u);
    EXPECT_TRUE(b->skip_taskbar);
    // Bare did not ask for an icon, so it gets none even though the program has one.
    EXPECT_EQ(b->icon_width, 0);

    // Hiding the application from the task list takes every form's entry,
    // later forms' too; showing it again gives back those that have one.
    forms::App().TaskVisible(false);
    EXPECT_TRUE(display->window(framed.hWnd())->skip_taskbar);
    LoggingForm later(log, "Later");
    later.Load();
    EXPECT_TRUE(display->window(later.hWnd())->skip_taskbar);
    forms::App().TaskVisible(true);
    EXPECT_FALSE(display->window(framed.hWnd())->skip_taskbar);
    EXPECT_TRUE(display->window(bare.hWnd())->skip_taskbar);
}

TEST_F(FormsTest, MessageBoxesAreModalDialogsWithOneOkButton) {
    forms::App().Title = "Ondravik";
    LoggingForm form(log, "F");
    form.Show();

    // With only a prompt, the title comes from App().Title, and the owner is the shown form.
    EXPECT_EQ(forms::MsgBox("Hata Oluştu"), forms::vbOK);
    EXPECT_EQ(forms::MsgBox("Fatal Error: x", forms::vbCritical, "Fatal Error In Ondravik"),
              forms::vbOK);
    ASSERT_EQ(dialogs->shown().size(), 2u);
    const auto& plain = dialogs->shown()[0];
    EXPECT_EQ(plain.title, "Ondravik");
    EXPECT_EQ(plain.text, "Hata Oluştu");
    EXPECT_EQ(plain.icon, DialogIcon::none);
    EXPECT_EQ(plain.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(plain.owner, form.hWnd());
    const auto& critical = dialogs->shown()[1];
    EXPECT_EQ(critical.title, "Fatal Error In Ondravik");
    EXPECT_EQ(critical.icon, DialogIcon::critical);

    // Buttons the run time does not offer are refused before anything shows.
    EXPECT_THROW(forms::MsgBox("?", 1), velmarin::RuntimeError);
    // The refused call added nothing to the shown dialogs.
    EXPECT_EQ(dialogs->shown().size(), 2u);
}

TEST_F(FormsTest, SavePictureWritesABmpAtAWindowsPath) {
    // The scratch folder stands for drive C through VELMARIN_DRIVE_C, so the Windows path below
    // lands inside it.
    const velmarin::test::ScratchFolder scratch("forms");
    const std::filesystem::path drive = scratch / "C";
    std::filesystem::create_directories(drive / "Qelvard");
    std::filesystem::permissions(drive, std::filesystem::perms::owner_all);
    setenv("VELMARIN_DRIVE_C", drive.c_str(), 1);
    const auto picture = velmarin::platform::Picture::from_jpeg(velmarin::resources::yardim());

    // Backslashes and the drive letter are resolved against the folder set in the environment.
    forms::SavePicture(picture, "C:\\Qelvard\\panorama.bmp");

    std::ifstream file(drive / "Qelvard" / "panorama.bmp", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The variable is unset before the assertions, because an ASSERT failure returns at once and
    // would leave it set for later tests.
    unsetenv("VELMARIN_DRIVE_C");
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // The 54 bytes are the BMP file and info headers, and the picture has 286 rows of 24-bit
    // pixels.
    EXPECT_EQ(bytes.size(), 54u + 1952u * 286u);  // 650 pixels make 1950 bytes, padded to 1952
}

}  // namespace
}  // namespace forms_test
