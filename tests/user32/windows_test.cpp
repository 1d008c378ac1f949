// Windows on the headless display: placement and stacking, the pointer's
// display count, other programs' windows, screen facts and refusals.
#include "headless_fixture.h"

namespace user32_test {
namespace {

using Windows = HeadlessTest;
using velmarin::headless::Request;
using Requests = std::vector<Request>;
using Kind = Request::Kind;

// The cases run in order on one form placed at 0,0 with size 200 by 100, so later cases see what
// earlier ones did. The size-only case expects x 10 and y 20 because the move-only case left the
// form there. Clearing the display's requests and the message log before each call ties every
// expectation to that single call.
TEST_F(Windows, SetWindowPosCarriesOutTheFlagsItSupportsAndRefusesTheRest) {
    HWND form = make_active_form({0, 0, 200, 100});
    // The four RECT fields only carry SetWindowPos's x, y, cx and cy arguments, not corners. The
    // topmost case's 5,5,9,9 shows that SWP_NOMOVE and SWP_NOSIZE make those numbers ignored.
    struct Case {
        const char* what;
        HWND insert_after;
        RECT place;
        UINT flags;
        BOOL result;
        Requests requests;
        std::vector<Msg> messages;
    };
    // The topmost request comes before the raise. The refused cases expect no requests and no
    // messages, so a refusal leaves the display untouched rather than half-done. Only a size
    // change sends WM_SIZE, and it is sent at once, carrying the new client size 300 by 150 packed
    // as MAKELPARAM.
    const Case cases[] = {
        {"topmost, place and size kept (0x53)",
         HWND_TOPMOST,
         {5, 5, 9, 9},
         SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW,
         TRUE,
         {{.kind = Kind::topmost, .window = form, .on = true},
          {.kind = Kind::raise, .window = form}},
         {}},
        {"move only",
         HWND_TOP,
         {10, 20, 0, 0},
         SWP_NOSIZE | SWP_NOZORDER,
         TRUE,
         {{.kind = Kind::place, .window = form, .x = 10, .y = 20, .width = 200, .height = 100}},
         {}},
        {"size only, sent at once",
         HWND_TOP,
         {0, 0, 300, 150},
         SWP_NOMOVE | SWP_NOZORDER,
         TRUE,
         {{.kind = Kind::place, .window = form, .x = 10, .y = 20, .width = 300, .height = 150}},
         {{WM_SIZE, sent, SIZE_RESTORED, MAKELPARAM(300, 150), form}}},
        {"to the bottom",
         HWND_BOTTOM,
         {},
         SWP_NOSIZE | SWP_NOMOVE,
         TRUE,
         {{.kind = Kind::lower, .window = form}},
         {}},
        {"no longer topmost",
         HWND_NOTOPMOST,
         {},
         SWP_NOSIZE | SWP_NOMOVE,
         TRUE,
         {{.kind = Kind::topmost, .window = form, .on = false}},
         {}},
        {"hide",
         HWND_TOP,
         {},
         SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_HIDEWINDOW,
         TRUE,
         {{.kind = Kind::hide, .window = form}},
         {}},
        {"an unsupported flag (SWP_FRAMECHANGED)",
         HWND_TOP,
         {},
         SWP_NOSIZE | SWP_NOMOVE | 0x20,
         FALSE,
         {},
         {}},
        {"show and hide at once", HWND_TOP, {}, SWP_SHOWWINDOW | SWP_HIDEWINDOW, FALSE, {}, {}},
        {"behind a given window", form, {}, SWP_NOSIZE | SWP_NOMOVE, FALSE, {}, {}},
    };
    for (const auto& c : cases) {
        display->clear();
        log().clear();
        EXPECT_EQ(SetWindowPos(form, c.insert_after, c.place.left, c.place.top, c.place.right,
                               c.place.bottom, c.flags),
                  c.result)
            << c.what;
        EXPECT_EQ(display->requests(), c.requests) << c.what;
        expect_sequence(log(), c.messages, c.what);
    }
    // A window of another program can be named but not restacked: the call returns FALSE.
    EXPECT_FALSE(SetWindowPos(display->create_foreign_window("Host"), HWND_TOPMOST, 0, 0, 0, 0,
                              SWP_NOSIZE | SWP_NOMOVE));
}

// ShowWindow returns whether the window was visible before the call, not whether the command was
// done. Each case's was_visible therefore matches the state the previous case left. pump() runs
// before the checks so that activation, which arrives as messages, has taken effect.
TEST_F(Windows, ShowWindowCommands) {
    struct Case {
        const char* what;
        int command;
        BOOL was_visible;
        Requests requests;
        bool active;
    };
    HWND form = make_top_level({10, 10, 110, 60});
    // The maximised case first places the form over the whole 1024 by 768 screen at 0,0 and then
    // shows it. The refused command still returns TRUE, because the form was visible, yet it makes
    // no request and leaves the form active.
    const Case cases[] = {
        {"shown without activation",
         SW_SHOWNA,
         FALSE,
         {{.kind = Kind::show, .window = form}},
         false},
        {"hidden", SW_HIDE, TRUE, {{.kind = Kind::hide, .window = form}}, false},
        {"shown maximised: the whole screen, active",
         SW_SHOWMAXIMIZED,
         FALSE,
         {{.kind = Kind::place, .window = form, .width = 1024, .height = 768},
          {.kind = Kind::show, .window = form, .on = true}},
         true},
        {"hidden again", SW_HIDE, TRUE, {{.kind = Kind::hide, .window = form}}, false},
        {"shown", SW_SHOW, FALSE, {{.kind = Kind::show, .window = form, .on = true}}, true},
        {"minimised: refused", 2, TRUE, {}, true},
    };
    for (const auto& c : cases) {
        display->clear();
        EXPECT_EQ(ShowWindow(form, c.command), c.was_visible) << c.what;
        pump();
        EXPECT_EQ(display->requests(), c.requests) << c.what;
        EXPECT_EQ(GetActiveWindow() == form, c.active) << c.what;
    }
}

// ShowCursor adds one for any nonzero argument and subtracts one for zero, then returns the new
// count. The display hears only when the count crosses between 0 and -1. In the steps below, -1
// hides the pointer, -2 and the way back to -1 do nothing, and 0 shows it. Then 1 and 0 do
// nothing, and -1 hides it again.
TEST_F(Windows, ShowCursorCountsEveryCallAndActsOnlyAtTheThreshold) {
    struct Step {
        BOOL show;
        int count;
        Requests requests;
    };
    const Step steps[] = {
        {FALSE, -1, {{.kind = Kind::pointer_hidden}}},
        {FALSE, -2, {}},
        {TRUE, -1, {}},
        {-1, 0, {{.kind = Kind::pointer_shown}}},  // any nonzero value shows
        {TRUE, 1, {}},
        {FALSE, 0, {}},
        {FALSE, -1, {{.kind = Kind::pointer_hidden}}},
    };
    int i = 0;
    for (const auto& s : steps) {
        display->clear();
        EXPECT_EQ(ShowCursor(s.show), s.count) << "step " << i;
        EXPECT_EQ(display->requests(), s.requests) << "step " << i;
        ++i;
    }
    // The last step left the count at -1, so the pointer is still hidden.
    EXPECT_TRUE(display->pointer_hidden());
}

// A hidden foreign top-level window, a foreign host with a foreign child, and one of our top-level
// windows with a child make up the scene. Matching ignores case but is otherwise exact, so a
// trailing space fails. Hidden top-level windows are found, children of either program never are,
// and an empty caption matches nothing.
TEST_F(Windows, FindWindowSeesTopLevelWindowsOfEveryProgramOnly) {
    HWND hidden_foreign = display->create_foreign_window("Velmarin", 0, {0, 0, 10, 10}, false);
    HWND host = display->create_foreign_window("Host", 0, {0, 0, 100, 100});
    display->create_foreign_window("Inner", host, {0, 0, 10, 10});
    HWND ours = make_top_level({0, 0, 10, 10}, "Information");
    make_child(ours, {0, 0, 5, 5}, "Picture");
    struct Case {
        const char* caption;
        HWND found;
    };
    const Case cases[] = {
        {"velmarin", hidden_foreign},
        {"VELMARIN", hidden_foreign},
        {"Velmarin", hidden_foreign},
        {"Velmarin ", 0},
        {"Inner", 0},
        {"information", ours},
        {"Picture", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(FindWindowA(nullptr, c.caption), c.found) << c.caption;
    // Giving a class name makes the call return 0 even though the caption matches.
    EXPECT_EQ(FindWindowA("AnyClass", "Velmarin"), 0u);
}

// The foreign host spans 100,100 to 252,212, so its client area is 152 by 112. The rect starts
// with nonzero values to show that GetClientRect overwrites them. SetParent returns the previous
// parent.
TEST_F(Windows, AChildMovesIntoAnotherProgramsWindowAndBack) {
    HWND form = make_top_level();
    HWND picture = make_child(form, {0, 0, 20, 20});
    HWND host = display->create_foreign_window("Preview", 0, {100, 100, 252, 212});

    RECT client{1, 2, 3, 4};
    ASSERT_TRUE(GetClientRect(host, &client));
    EXPECT_EQ(client.right, 152);
    EXPECT_EQ(client.bottom, 112);
    EXPECT_EQ(SetParent(picture, host), form);
    EXPECT_EQ(display->window(picture)->parent, host);
    EXPECT_EQ(GetParent(picture), host);
    EXPECT_TRUE(IsWindowVisible(picture));
    // After embedding, the child's corner at 0,0 lands on the host's corner at 100,100 on the
    // screen.
    RECT on_screen{};
    GetWindowRect(picture, &on_screen);
    EXPECT_EQ(on_screen.left, 100);
    EXPECT_EQ(on_screen.top, 100);

    // Taken back into its form, and made top-level.
    EXPECT_EQ(SetParent(picture, form), host);
    // With 0 the child becomes top-level and SetParent returns form. The next call reports the
    // previous parent as display->root_window(), so a top-level window's parent is the root
    // handle.
    EXPECT_EQ(SetParent(picture, 0), form);
    EXPECT_EQ(SetParent(picture, form), display->root_window());
    // Refused: a stale handle, a window of its own subtree.
    EXPECT_EQ(SetParent(picture, 0xABCDEF), 0u);
    // Making the form a child of its own child would close a cycle, so it is refused. The foreign
    // host cannot be moved into one of our windows either.
    EXPECT_EQ(SetParent(form, picture), 0u);
    EXPECT_EQ(SetParent(host, form), 0u);
}

// Destroying the foreign host sends WM_DESTROY to the embedded child alone. Afterwards both
// handles are invalid and every call on them fails: GetClientRect leaves the rect as it was, and
// SetWindowLongA returns 0. The form outlives its former child.
TEST_F(Windows, AHostThatGoesAwayTakesTheEmbeddedChildWithIt) {
    HWND form = make_top_level();
    HWND picture = make_child(form);
    HWND host = display->create_foreign_window("Preview", 0, {0, 0, 60, 40});
    SetParent(picture, host);
    log().clear();
    display->destroy_foreign_window(host);
    pump();
    expect_sequence(log(), {{WM_DESTROY, sent, 0, 0, picture}}, "host destroyed");

    RECT client{7, 7, 7, 7};
    EXPECT_FALSE(IsWindow(host));
    EXPECT_FALSE(GetClientRect(host, &client));
    EXPECT_EQ(client.right, 7);  // left as it was
    EXPECT_FALSE(IsWindow(picture));
    EXPECT_EQ(SetParent(picture, form), 0u);
    EXPECT_EQ(SetWindowLongA(picture, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(recording_proc)), 0);
    EXPECT_TRUE(IsWindow(form));
}

TEST_F(Windows, ScreenFactsAndThePointer) {
    // The headless screen is 1024 by 768 at 96 DPI until set_dpi changes it. An unknown metric
    // index gives 0. set_dpi keeps its two axes apart.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_EQ(GetSystemMetrics(42), 0);
    EXPECT_EQ(velmarin::platform::display_dpi().x, 96);
    display->set_dpi(192, 120);
    EXPECT_EQ(velmarin::platform::display_dpi().x, 192);
    EXPECT_EQ(velmarin::platform::display_dpi().y, 120);

    // Left of and above the screen: negative, kept as it is.
    display->move_pointer(-30, -4);
    POINT at{};
    EXPECT_TRUE(GetCursorPos(&at));
    EXPECT_EQ(at.x, -30);
    EXPECT_EQ(at.y, -4);
}

// Each case changes one thing from a valid popup of the registered class, and each creation must
// return 0. A popup given a parent counts as an owned top-level window and is refused. A stale
// handle is refused as a parent.
TEST_F(Windows, CreationRefusesWhatItDoesNotSupport) {
    HWND form = make_top_level();
    struct Case {
        const char* what;
        DWORD ex_style;
        const char* class_name;
        DWORD style;
        HWND parent;
    };
    const Case cases[] = {
        {"an unknown class", 0, "Nothing", WS_POPUP, 0},
        {"an unsupported style (WS_DISABLED)", 0, "Recorder", WS_POPUP | 0x08000000, 0},
        {"an unsupported extended style", 0x00000200, "Recorder", WS_POPUP, 0},
        {"a child without a parent", 0, "Recorder", WS_CHILD, 0},
        {"a child with a caption", 0, "Recorder", WS_CHILD | WS_CAPTION, form},
        {"an owned top-level window", 0, "Recorder", WS_POPUP, form},
        {"a child of a stale handle", 0, "Recorder", WS_CHILD, 0xABCDEF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CreateWindowExA(c.ex_style, c.class_name, "", c.style, 0, 0, 10, 10, c.parent),
                  0u)
            << c.what;
}

TEST_F(Windows, TopLevelStylesReachTheDisplay) {
    HWND tool = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "Recorder", "Velmarin", WS_POPUP,
                                0, 0, 10, 10, 0);
    HWND fixed =
        CreateWindowExA(0, "Recorder", "Information", WS_CAPTION | WS_SYSMENU, 0, 0, 10, 10, 0);
    HWND sizable = CreateWindowExA(0, "Recorder", "", WS_OVERLAPPED | WS_THICKFRAME, 0, 0, 1, 1, 0);
    HWND boxed =
        CreateWindowExA(0, "Recorder", "", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 1, 1, 0);
    HWND menuless = CreateWindowExA(0, "Recorder", "", WS_CAPTION | WS_MAXIMIZEBOX, 0, 0, 1, 1, 0);
    using velmarin::platform::Frame;
    using velmarin::platform::FrameButtons;
    // WS_EX_TOOLWINDOW keeps the window off the task list, WS_EX_TOPMOST keeps it above others,
    // and WS_POPUP alone gives no frame. A caption gives a fixed frame, and WS_THICKFRAME gives a
    // sizable one.
    EXPECT_TRUE(display->window(tool)->skip_taskbar);
    EXPECT_TRUE(display->window(tool)->topmost);
    EXPECT_EQ(display->window(tool)->frame, Frame::none);
    EXPECT_EQ(display->window(fixed)->frame, Frame::fixed);
    EXPECT_EQ(display->window(fixed)->caption, "Information");
    EXPECT_EQ(display->window(sizable)->frame, Frame::sizable);
    // The frame's buttons are those the style names, and only with the window menu.
    EXPECT_EQ(display->window(fixed)->buttons, FrameButtons{.close = true});
    EXPECT_EQ(display->window(sizable)->buttons, FrameButtons{});
    EXPECT_EQ(display->window(boxed)->buttons, (FrameButtons{.close = true, .minimize = true}));
    // WS_MAXIMIZEBOX without WS_SYSMENU gives no buttons at all.
    EXPECT_EQ(display->window(menuless)->buttons, FrameButtons{});

    // The task-list entry can go after creation.
    SetWindowLongA(fixed, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
    EXPECT_TRUE(display->window(fixed)->skip_taskbar);
    // The earlier call set the extended style to WS_EX_TOOLWINDOW. A return of 0 therefore cannot
    // be that previous value: turning on WS_EX_TOPMOST after creation is refused.
    EXPECT_EQ(SetWindowLongA(fixed, GWL_EXSTYLE, WS_EX_TOPMOST), 0);
}

// Each row holds 2 pixels of 3 bytes, 6 bytes in all, padded to a stride of 8. The display
// receives the rows packed without padding, 12 bytes in all. A stride of 5 is shorter than a
// 6-byte row, so that call is refused.
TEST_F(Windows, IconPixelsReachTheDisplay) {
    HWND form = make_top_level();
    // 2 x 2 pixels in rows of 8 bytes (2 of them padding).
    const std::uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    EXPECT_TRUE(velmarin::platform::set_window_icon(form, 2, 2, rgb, 8));
    const auto* w = display->window(form);
    EXPECT_EQ(w->icon_width, 2);
    EXPECT_EQ(w->icon_rgb, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_FALSE(velmarin::platform::set_window_icon(form, 2, 2, rgb, 5));
}

}  // namespace
}  // namespace user32_test
