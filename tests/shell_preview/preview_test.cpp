// The preview: the card embedded in the host's window at its client size, its
// labels, the host's WM_CLOSE, the timer's watch of the host, and the hook on
// the card's window procedure.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "headless_run_time.h"
#include "velmarin/forms/app.h"
#include "velmarin/platform/display_driver.h"
#include "velmarin/platform/user32.h"
#include "velmarin/shell/ekran_koru_yordam.h"
#include "velmarin/shell/frm_onizleme.h"

namespace velmarin::shell {
namespace {

using namespace EkranKoruYordam;

// One call recorded by former_procedure. The defaulted == lets a test compare a whole recorded
// sequence at once.
struct Message {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Message&) const = default;
};

// A function-local static, so the recording outlives single calls. Preview::SetUp clears it before
// each test.
std::vector<Message>& seen_by_former_procedure() {
    static std::vector<Message> seen;
    return seen;
}

// Stands in for the card's procedure before the hook.
LRESULT former_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    seen_by_former_procedure().push_back({window, message, wParam, lParam});
    // The distinctive result lets a test tell from SendMessageA's return value that the hook
    // passed the message on.
    return 4242;
}

// A window of the test's own whose timer ends the program, so that a preview
// that fails to end cannot keep the message loop running for ever.
constexpr UINT kDeadlineMs = 2000;

LRESULT deadline_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The first WM_TIMER ends the program. Everything else goes to the default procedure.
    if (message == WM_TIMER) forms::End();
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND& deadline_window() {
    static HWND window = 0;
    return window;
}

void set_deadline() {
    // Creates a 1 by 1 popup with timer id 1. At 2000 ms, the deadline lies well past the 400 ms a
    // preview should take, so a run that ends at 400 ms has ended by itself.
    const WNDCLASSA window_class{0, deadline_procedure, "PreviewTestDeadline"};
    RegisterClassA(&window_class);
    deadline_window() = CreateWindowExA(0, "PreviewTestDeadline", "", WS_POPUP, 0, 0, 1, 1, 0);
    SetTimer(deadline_window(), 1, kDeadlineMs, nullptr);
}

headless::HeadlessDisplay& headless_display() {
    // A reference dynamic_cast throws std::bad_cast if the installed driver is not the headless
    // one. The test lambdas cannot capture the fixture, so they reach the display through this.
    return dynamic_cast<headless::HeadlessDisplay&>(platform::display_driver());
}

class Preview : public test::HeadlessRunTime {
  protected:
    // Resets the EkranKoruYordam globals a previous test may have left behind, then creates the
    // host. The first sizing case expects a 60 by 40 card, which matches 160-100 and 120-80 of the
    // host's rectangle.
    void SetUp() override {
        HeadlessRunTime::SetUp();
        PreviewParent = 0;
        PreviewRect = {0, 0, 0, 0};
        OldPreviewProc = 0;
        PreviewEmbedded = false;
        seen_by_former_procedure().clear();
        host = display->create_foreign_window("Display Properties preview", 0, {100, 80, 160, 120});
    }

    // Starts the program as the host does, and lets the card be drawn.
    void start(HWND window) {
        // Passes the host's handle on the command line as "/p" followed by the handle. DoEvents
        // then handles the pending messages, so the card's paint calls exist before tests inspect
        // them.
        forms::set_command_line("/p " + std::to_string(window));
        Main();
        forms::DoEvents();
    }

    FrmÖnizleme& preview() { return forms::instance<FrmÖnizleme>(); }
    HWND card() { return preview().Picture1.hWnd(); }

    HWND host = 0;
};

TEST_F(Preview, TheCardFillsTheHostsClientAreaFromItsTopLeftCorner) {
    struct Case {
        double dpi;
        std::int16_t twips_per_pixel;
        float width_twips, height_twips;
        int width_pixels, height_pixels;
    };
    const Case cases[] = {
        {96, 15, 900, 600, 60, 40},
        // 7.5 twips a pixel is held as 8, so the card comes out larger and
        // the host shows its top left.
        {192, 8, 480, 320, 64, 43},
    };
    // Each case starts a fresh load and ends with Unload, so the next case's dpi takes effect.
    for (const Case& c : cases) {
        display->set_dpi(c.dpi, c.dpi);
        start(host);
        // With 1440 twips to an inch, 96 dpi gives 15 twips a pixel. 192 dpi gives 7.5, held as 8,
        // so the 60 by 40 client becomes 480 by 320 twips, and 480/7.5 and 320/7.5 give 64 and
        // about 42.7, drawn as 43 pixels.
        EXPECT_EQ(TwipsX, c.twips_per_pixel);
        EXPECT_EQ(preview().Picture1.Width(), c.width_twips) << c.dpi;
        EXPECT_EQ(preview().Picture1.Height(), c.height_twips) << c.dpi;
        const headless::SimWindow* w = display->window(card());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parent, host);
        EXPECT_EQ(w->x, 0);
        EXPECT_EQ(w->y, 0);
        EXPECT_EQ(w->width, c.width_pixels) << c.dpi;
        EXPECT_EQ(w->height, c.height_pixels) << c.dpi;
        EXPECT_TRUE(w->visible);
        EXPECT_TRUE(preview().Loaded());
        // Only the card shows, inside the host. The form itself stays hidden.
        EXPECT_FALSE(display->window(preview().hWnd())->visible) << "the form stays hidden";
        EXPECT_TRUE(PreviewEmbedded);
        // The card's procedure is now PreviewProc, and the one it replaced is kept in
        // OldPreviewProc.
        EXPECT_EQ(GetWindowLongA(card(), GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&PreviewProc));
        EXPECT_NE(OldPreviewProc, 0);
        preview().Unload();
    }
}

TEST_F(Preview, TheFiveCardLabelsAreDrawnOnTheCard) {
    start(host);
    struct Line {
        POINT at;  // pixels inside the card
        platform::Rgb colour;
        double size;
        bool bold;
    };
    const platform::Rgb white{255, 255, 255}, red{255, 0, 0};
    const Line expected[] = {
        {{32, 0}, white, 14.25, false}, {{32, 16}, white, 14.25, false},
        {{32, 48}, white, 9.75, false}, {{40, 64}, white, 9.75, false},
        {{16, 88}, red, 14.25, true},
    };
    std::vector<headless::PaintCall> texts;
    const headless::PaintCall* background = nullptr;
    // Keeps only calls on the card. The first fill is taken as the background and must be black.
    // Texts are sorted by their top edge to match expected from top to bottom.
    for (const headless::PaintCall& call : paint->calls()) {
        if (call.window != card()) continue;
        if (call.kind == headless::PaintCall::Kind::draw_text) texts.push_back(call);
        if (call.kind == headless::PaintCall::Kind::fill_rect && !background) background = &call;
    }
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->colour, (platform::Rgb{0, 0, 0}));
    std::sort(texts.begin(), texts.end(),
              [](const auto& a, const auto& b) { return a.from.y < b.from.y; });
    ASSERT_EQ(texts.size(), std::size(expected));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const headless::PaintCall& t = texts[i];
        EXPECT_EQ(t.from.x, expected[i].at.x) << t.text;
        EXPECT_EQ(t.from.y, expected[i].at.y) << t.text;
        EXPECT_EQ(t.colour, expected[i].colour) << t.text;
        EXPECT_EQ(t.font.name, "Times New Roman") << t.text;
        EXPECT_EQ(t.font.charset, 162) << t.text;
        EXPECT_FLOAT_EQ(t.font.size_points, expected[i].size) << t.text;
        EXPECT_EQ(t.font.bold, expected[i].bold) << t.text;
        EXPECT_FALSE(t.font.italic) << t.text;
        EXPECT_FALSE(t.text.empty());
    }
    EXPECT_EQ(texts[3].text, "( Ver.1.0.0.3 )");
}

TEST_F(Preview, WmCloseTakesTheCardBackAndTheNextTickUnloadsTheForm) {
    start(host);
    const HWND picture = card();
    // While the card sits in a live host, the ticks pass.
    display->advance_clock(1200);
    forms::DoEvents();
    ASSERT_TRUE(preview().Loaded());

    // Two WM_CLOSE messages in a row. Each returns 0, and the card is moved back onto the hidden
    // form rather than destroyed, leaving the host childless. The second close changes nothing.
    for (int close = 0; close < 2; ++close) {
        EXPECT_EQ(SendMessageA(picture, WM_CLOSE, 0, 0), 0) << "close " << close + 1;
        ASSERT_NE(display->window(picture), nullptr) << "the card is not destroyed";
        EXPECT_EQ(display->window(picture)->parent, preview().hWnd());
        EXPECT_TRUE(display->window(host)->children.empty());
        EXPECT_FALSE(PreviewEmbedded);
        EXPECT_TRUE(preview().Loaded());
    }
    // Ticks fell at 400, 800 and 1200 ms. The clock moves to 1599, which is not yet a tick, and
    // then 1600 ms brings the tick that unloads the form, unhooks the card and destroys its
    // window.
    display->advance_clock(399);
    forms::DoEvents();
    EXPECT_TRUE(preview().Loaded());
    display->advance_clock(1);
    forms::DoEvents();
    EXPECT_FALSE(preview().Loaded());
    EXPECT_EQ(OldPreviewProc, 0);
    EXPECT_EQ(display->window(picture), nullptr);
}

TEST_F(Preview, TheProgramEndsAtTheFirstTickWithoutAHostOrAfterWmClose) {
    struct Case {
        const char* what;
        void (*start_up)();
        bool host_alive;
    };
    const HWND dead = display->create_foreign_window("gone");
    display->destroy_foreign_window(dead);
    // Each way the preview must end: the host closes the card, the host window is destroyed, the
    // handle names a window already gone, or the handle is 0. The lambdas are captureless so they
    // fit the function pointer that forms::run takes.
    const Case cases[] = {
        {"the host closes the card",
         [] {
             Main();
             set_deadline();
             PostMessageA(forms::instance<FrmÖnizleme>().Picture1.hWnd(), WM_CLOSE, 0, 0);
         },
         true},
        {"the host window is destroyed",
         [] {
             Main();
             set_deadline();
             // PreviewParent holds the host handle the program read from the command line.
             headless_display().destroy_foreign_window(static_cast<HWND>(PreviewParent));
         },
         false},
        {"a handle of a window that is gone",
         [] {
             Main();
             set_deadline();
         },
         false},
        {"handle 0",
         [] {
             Main();
             set_deadline();
         },
         false},
    };
    // Handles pair with cases by index. The second case destroys its host, so it gets a window of
    // its own rather than host.
    const HWND handles[] = {host, display->create_foreign_window("host 2"), dead, 0};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        forms::set_command_line("/P " + std::to_string(handles[i]));
        const std::int64_t started = display->now_ms();
        EXPECT_EQ(forms::run(c.start_up), 0) << c.what;
        // On the simulated clock, every case ends exactly at the first 400 ms tick, long before
        // the deadline.
        EXPECT_EQ(display->now_ms() - started, 400) << c.what;
        // Clears the ended run and the deadline window, so the next case's Main and set_deadline
        // start fresh.
        forms::reset_after_end();
        DestroyWindow(deadline_window());
        EXPECT_EQ(OldPreviewProc, 0) << c.what;
        if (c.host_alive) {
            // Only a host that still exists can be checked. The card must have been taken out of
            // it.
            EXPECT_TRUE(display->window(handles[i])->children.empty()) << c.what;
        }
    }
}

TEST_F(Preview, TheHookHandsOnEveryOtherMessageAndUnhookingPutsTheProcedureBack) {
    start(host);
    const HWND picture = card();
    const LONG_PTR before_hook = OldPreviewProc;

    // While former_procedure stands in as the kept procedure, the hook forwards WM_USER+1 with its
    // parameters and returns its 4242. WM_CLOSE is handled by the hook and returns 0 without being
    // forwarded.
    OldPreviewProc = reinterpret_cast<LONG_PTR>(&former_procedure);
    EXPECT_EQ(SendMessageA(picture, WM_USER + 1, 7, 9), 4242);
    EXPECT_EQ(SendMessageA(picture, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(seen_by_former_procedure(), (std::vector<Message>{{picture, WM_USER + 1, 7, 9}}))
        << "WM_CLOSE goes no further";
    // The real procedure is restored first, so UnhookPreview puts that one back on the card.
    OldPreviewProc = before_hook;

    UnhookPreview(picture);
    EXPECT_EQ(GetWindowLongA(picture, GWL_WNDPROC), before_hook);
    EXPECT_EQ(OldPreviewProc, 0);
    // With nothing kept, the hook procedure does nothing at all.
    PreviewEmbedded = true;
    EXPECT_EQ(PreviewProc(picture, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(PreviewEmbedded);

    const LONG_PTR other = reinterpret_cast<LONG_PTR>(&former_procedure);
    // With another procedure installed, a second unhook must not overwrite it.
    SetWindowLongA(picture, GWL_WNDPROC, other);
    UnhookPreview(picture);
    EXPECT_EQ(GetWindowLongA(picture, GWL_WNDPROC), other) << "a second unhook does nothing";

    // Unloading puts the kept procedure back before the card's window goes,
    // so the kept procedure sees its end.
    SetWindowLongA(picture, GWL_WNDPROC, before_hook);
    HookPreview(picture);
    // Setting the kept procedure to former_procedure makes Unload's restore install it, so it
    // receives the card's WM_DESTROY, which the search below looks for.
    OldPreviewProc = other;
    seen_by_former_procedure().clear();
    preview().Unload();
    EXPECT_EQ(OldPreviewProc, 0);
    EXPECT_NE(std::find_if(
                  seen_by_former_procedure().begin(), seen_by_former_procedure().end(),
                  [&](const Message& m) { return m.window == picture && m.message == WM_DESTROY; }),
              seen_by_former_procedure().end());
}

}  // namespace
}  // namespace velmarin::shell
