// The start-up procedure: the switch on the command line chooses the mode,
// the rest of the line is the host window, a window already titled with the
// program's title keeps the viewer from starting, and the screen's twips per
// pixel are kept first.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "startup_fixture.h"
#include "velmarin/forms/forms.h"
#include "velmarin/platform/dialog.h"
#include "velmarin/platform/error.h"
#include "velmarin/platform/user32.h"
#include "velmarin/shell/ekran_koru_yordam.h"
#include "velmarin/shell/frm_ayarlar.h"
#include "velmarin/shell/frm_onizleme.h"
#include "velmarin/viewer/form1.h"

namespace velmarin::shell {
namespace {

namespace module = EkranKoruYordam;

// Returns the form of type F only when an instance exists and has been loaded; a form that exists
// but has not been loaded counts as absent.
template <class F>
F* loaded() {
    auto* form = static_cast<F*>(forms::find_instance(typeid(F)));
    return form != nullptr && form->Loaded() ? form : nullptr;
}

// `nothing` means Main returns without loading any form; `overflow` means Main throws an overflow
// error.
enum class Started { viewer, information, preview, password, nothing, overflow };

struct ModeCase {
    const char* name;
    const char* command;
    Started started;
    // The value module::PreviewParent must hold after Main returns; it is 0 unless the line gives
    // a host window.
    std::int32_t preview_parent = 0;
};

class Modes : public test::StartupTable<ModeCase> {};

TEST_P(Modes, TheSwitchStartsItsModeAndTheRestOfTheLineIsTheHostWindow) {
    const ModeCase& c = GetParam();
    forms::set_command_line(c.command);
    // Password mode shows one box, and the queued answer is what that box receives.
    if (c.started == Started::password) dialogs->push_answer({1, {"", ""}});  // Cancel

    if (c.started == Started::overflow) {
        try {
            module::Main();
            // Reached only if Main returns normally instead of throwing.
            FAIL() << "no overflow";
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.number(), ErrorNumber::overflow);
        }
    } else {
        module::Main();
    }

    // Each form must be loaded in its own mode and in no other mode.
    auto* viewer = loaded<viewer::Form1>();
    auto* information = loaded<FrmAyarlar>();
    auto* preview = loaded<FrmÖnizleme>();
    EXPECT_EQ(viewer != nullptr, c.started == Started::viewer);
    EXPECT_EQ(information != nullptr, c.started == Started::information);
    EXPECT_EQ(preview != nullptr, c.started == Started::preview);
    if (viewer) {
        EXPECT_TRUE(visible(viewer->hWnd()));
    }
    if (information) {
        EXPECT_TRUE(visible(information->hWnd()));
        // The information form shows the caption "Velmarin" and has a client area of 650 by 241.
        EXPECT_EQ(information->Caption(), "Velmarin");
        RECT client{};
        ASSERT_TRUE(GetClientRect(information->hWnd(), &client));
        EXPECT_EQ(client.right - client.left, 650);
        EXPECT_EQ(client.bottom - client.top, 241);
    }
    if (preview) {
        // The preview form is loaded but left hidden.
        EXPECT_FALSE(visible(preview->hWnd()));
    }
    if (c.started == Started::nothing || c.started == Started::overflow ||
        c.started == Started::password) {
        // In these modes Main must not create even one window.
        EXPECT_FALSE(created_any_window());
    }

    if (c.started == Started::password) {
        ASSERT_EQ(dialogs->shown().size(), 1u);
        // The password box is owned by the host window taken from the rest of the line.
        EXPECT_EQ(dialogs->shown()[0].owner, 1234u);
    } else {
        EXPECT_TRUE(dialogs->shown().empty());
    }
    EXPECT_EQ(module::PreviewParent, c.preview_parent);
}

const ModeCase kModes[] = {
    {"empty", "", Started::viewer},
    {"run_lower", "/s", Started::viewer},
    {"run_upper", "/S", Started::viewer},
    {"run_with_more", "/s anything", Started::viewer},
    {"configure_with_more", "/c:1234", Started::information},
    {"dash", "-s", Started::nothing},
    {"no_slash", "s", Started::nothing},
    {"unknown", "/x", Started::nothing},
    {"lone_slash", "/", Started::nothing},
    {"preview", "/p 1234", Started::preview, 1234},
    {"preview_no_blank", "/p1234", Started::preview, 1234},
    {"preview_blank_inside", "/p 12 34", Started::preview, 1234},
    {"preview_alone", "/p", Started::preview, 0},
    {"preview_colon", "/p:1234", Started::preview, 0},
    {"preview_half_to_even_down", "/p 1234.5", Started::preview, 1234},
    {"preview_half_to_even_up", "/p 1235.5", Started::preview, 1236},
    {"preview_hexadecimal", "/p &H4D2", Started::preview, 1234},
    {"preview_beyond_32_bits", "/p 4294967296", Started::overflow, 0},
    {"password", "/a 1234", Started::password, 1234},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, Modes, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

// Another copy's windows: a hidden top-level window blocks the viewer, as a
// loaded preview form does; a child window with the title is no copy.
struct ProbeCase {
    const char* name;
    bool as_child;
    bool viewer_starts;
};

class SingleInstance : public test::StartupTable<ProbeCase> {};

TEST_P(SingleInstance, OnlyATopLevelWindowWithTheTitleKeepsTheViewerFromStarting) {
    const ProbeCase& c = GetParam();
    if (c.as_child) {
        const HWND host = display->create_foreign_window("Host", 0, {0, 0, 200, 100});
        // A child window carrying the title, inside a foreign host, must not count as another
        // running copy.
        display->create_foreign_window("VELMARIN", host, {0, 0, 50, 50});
    } else {
        // The final false keeps this top-level window hidden, and it still blocks the viewer.
        display->create_foreign_window("VELMARIN", 0, {0, 0, 200, 100}, false);
    }
    forms::set_command_line("/S");
    module::Main();
    EXPECT_EQ(loaded<viewer::Form1>() != nullptr, c.viewer_starts);
    // When the viewer is blocked, Main creates no window at all, not even before it gives up.
    EXPECT_EQ(created_any_window(), c.viewer_starts);
}

const ProbeCase kProbes[] = {
    {"hidden_top_level", false, false},
    {"child", true, true},
};

INSTANTIATE_TEST_SUITE_P(ForeignWindows, SingleInstance, ::testing::ValuesIn(kProbes),
                         [](const auto& info) { return std::string(info.param.name); });

class Twips : public test::StartupRunTime {};

TEST_F(Twips, TwipsPerPixelAreKeptRoundedToEvenInEveryMode) {
    struct Case {
        double dpi_x, dpi_y;
        std::int16_t twips_x, twips_y;
    };
    // At 1440 twips to the inch: 96 dpi gives 15, 120 dpi gives 12, and 192 dpi gives 7.5, which
    // rounds to even as 8.
    const Case cases[] = {
        {96, 96, 15, 15},
        {120, 120, 12, 12},
        {192, 192, 8, 8},  // 7.5 twips
        {96, 192, 15, 8},
    };
    // "/x" starts no mode, yet both twip values must still be set, so they are kept before the
    // switch is looked at.
    forms::set_command_line("/x");
    for (const Case& c : cases) {
        display->set_dpi(c.dpi_x, c.dpi_y);
        // Every run of Main overwrites both values with those for the current DPI.
        module::Main();
        EXPECT_EQ(module::TwipsX, c.twips_x) << c.dpi_x << " x " << c.dpi_y;
        EXPECT_EQ(module::TwipsY, c.twips_y) << c.dpi_x << " x " << c.dpi_y;
    }
}

}  // namespace
}  // namespace velmarin::shell
