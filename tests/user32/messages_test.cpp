// Message sequences on the headless display, each compared with a table of
// expected messages.
#include "headless_fixture.h"

namespace user32_test {
namespace {

using Messages = HeadlessTest;

// Before showing, no window is active. Showing and pumping bring activation and focus as sent
// messages and the paints as posted ones, the form before its child.
TEST_F(Messages, ShowingATopLevelWindowActivatesFocusesAndPaintsIt) {
    HWND form = make_top_level();
    HWND picture = make_child(form);
    EXPECT_EQ(GetActiveWindow(), 0u);
    ShowWindow(form, SW_SHOW);
    pump();
    expect_sequence(log(),
                    {
                        {WM_ACTIVATE, sent, WA_ACTIVE, 0, form},
                        {WM_SETFOCUS, sent, 0, 0, form},
                        {WM_PAINT, posted, 0, 0, form},
                        {WM_PAINT, posted, 0, 0, picture},
                    },
                    "first showing");
    EXPECT_EQ(GetActiveWindow(), form);
    EXPECT_EQ(GetFocus(), form);
}

// MoveWindow sends WM_SIZE inside the call. Moving to the size the window already has sends
// nothing, as the third case, which repeats 0 by 0, expects.
TEST_F(Messages, SizeChangesAreSentAtOnce) {
    HWND form = make_active_form({0, 0, 200, 100});
    struct Case {
        const char* what;
        int width;
        int height;
        std::vector<Msg> expected;
    };
    // The new width goes in the low word of lParam and the height in the high word, e.g.
    // MAKELPARAM(1024, 768).
    const Case cases[] = {
        {"height to 0", 200, 0, {{WM_SIZE, sent, SIZE_RESTORED, MAKELPARAM(200, 0)}}},
        {"width to 0 too", 0, 0, {{WM_SIZE, sent, SIZE_RESTORED, MAKELPARAM(0, 0)}}},
        {"the same size again", 0, 0, {}},
        {"the whole screen", 1024, 768, {{WM_SIZE, sent, SIZE_RESTORED, MAKELPARAM(1024, 768)}}},
    };
    for (const auto& c : cases) {
        log().clear();
        MoveWindow(form, 0, 0, c.width, c.height, TRUE);
        // The size message comes inside the call, before anything is pumped.
        expect_sequence(log(), c.expected, c.what);
        RECT client{};
        GetClientRect(form, &client);
        EXPECT_EQ(client.right, c.width) << c.what;
        EXPECT_EQ(client.bottom, c.height) << c.what;
        // Drains whatever the move left in the queue, so the next case's log holds only the next
        // move's messages.
        pump();
    }
}

TEST_F(Messages, KeysReachTheFocusWindowWithRepeatsMarked) {
    HWND form = make_active_form();
    HWND picture = make_child(form);
    SetFocus(picture);
    // WM_KILLFOCUS goes to the form with the new focus in wParam, then WM_SETFOCUS goes to the
    // picture with the old focus in wParam.
    expect_sequence(log(),
                    {{WM_KILLFOCUS, sent, picture, 0, form}, {WM_SETFOCUS, sent, form, 0, picture}},
                    "focus to the picture");
    settle();

    // press_key takes a virtual key and a scan code; the trailing true marks the key as extended.
    display->press_key(VK_F1, 0x3B);
    display->press_key(VK_F1, 0x3B);  // held: the display repeats it
    display->release_key(VK_F1, 0x3B);
    display->press_key(VK_PRIOR, 0x49, true);
    pump();
    // The repeat count 1 is in bits 0 to 15 and scan code 0x3B in bits 16 to 23. KF_REPEAT << 16
    // sets bit 30 (key already down). A release sets bits 30 and 31, giving 0xC03B0001. The
    // extended flag is bit 24, so Page Up with scan code 0x49 gives 0x01490001.
    const LPARAM first = 0x003B0001;
    const LPARAM repeat = first | (KF_REPEAT << 16);
    const LPARAM release = static_cast<LPARAM>(0xC03B0001u);
    const LPARAM extended = 0x01490001;
    expect_sequence(log(),
                    {
                        {WM_KEYDOWN, posted, VK_F1, first, picture},
                        {WM_KEYDOWN, posted, VK_F1, repeat, picture},
                        {WM_KEYUP, posted, VK_F1, release, picture},
                        {WM_KEYDOWN, posted, VK_PRIOR, extended, picture},
                    },
                    "F1 pressed, held, released; Page Up");
}

TEST_F(Messages, WheelGoesToTheFocusWindowWithTheDistanceInTheHighWord) {
    HWND form = make_active_form({0, 0, 300, 300});
    HWND picture = make_child(form, {0, 0, 300, 300});
    SetFocus(picture);
    // (-7, 40) lies outside the form, yet the wheel still goes to the focus window, and lParam
    // carries the pointer position as it was.
    display->move_pointer(-7, 40);  // the focus, not the pointer, decides
    settle();
    display->turn_wheel(120, MK_SHIFT);
    display->turn_wheel(-120, 0);
    display->turn_wheel(-240, MK_LBUTTON | MK_CONTROL);
    pump();
    // The high word holds the distance as a signed 16-bit count: 120 is 0x0078, -120 is 0xFF88 and
    // -240 is 0xFF10. The low word holds the key and button flags.
    const WPARAM away = 0x00780000u | MK_SHIFT;
    const WPARAM toward = 0xFF880000u;
    const WPARAM two_toward = 0xFF100000u | MK_LBUTTON | MK_CONTROL;
    const LPARAM at = MAKELPARAM(-7, 40);
    // What the picture leaves to the default procedure goes on to its parent.
    expect_sequence(log(),
                    {
                        {WM_MOUSEWHEEL, posted, away, at, picture},
                        {WM_MOUSEWHEEL, sent, away, at, form},
                        {WM_MOUSEWHEEL, posted, toward, at, picture},
                        {WM_MOUSEWHEEL, sent, toward, at, form},
                        {WM_MOUSEWHEEL, posted, two_toward, at, picture},
                        {WM_MOUSEWHEEL, sent, two_toward, at, form},
                    },
                    "three wheel turns");
    // The macro reads the high word back as a signed value.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(toward), -120);
}

TEST_F(Messages, MouseMovesGoToTheWindowUnderThePointerInClientCoordinates) {
    // The form's origin is (100, 50) and the picture sits at (20, 30) inside it, so the picture's
    // origin on the screen is (120, 80).
    HWND form = make_active_form({100, 50, 400, 350});
    HWND picture = make_child(form, {20, 30, 120, 130});
    settle();
    struct Case {
        const char* what;
        int x;
        int y;
        std::vector<Msg> expected;
    };
    // (125, 85) minus (120, 80) gives (5, 5) in the picture. (101, 51) minus (100, 50) gives (1,
    // 1) in the form. (10, 10) is over neither window, so nothing is posted.
    const Case cases[] = {
        {"over the picture", 125, 85, {{WM_MOUSEMOVE, posted, 0, MAKELPARAM(5, 5), picture}}},
        {"over the form", 101, 51, {{WM_MOUSEMOVE, posted, 0, MAKELPARAM(1, 1), form}}},
        {"off our windows", 10, 10, {}},
    };
    for (const auto& c : cases) {
        log().clear();
        display->move_pointer(c.x, c.y);
        pump();
        expect_sequence(log(), c.expected, c.what);
    }

    // Moves that wait unread are merged into the latest one; a move made
    // with SetCursorPos arrives like any other.
    log().clear();
    display->move_pointer(130, 90);
    display->move_pointer(131, 91);
    // (140, 100) minus the picture's origin (120, 80) gives the (20, 20) expected below. The two
    // earlier moves, unread, leave no message of their own.
    SetCursorPos(140, 100);
    pump();
    expect_sequence(log(), {{WM_MOUSEMOVE, posted, 0, MAKELPARAM(20, 20), picture}},
                    "merged moves");
    POINT at{};
    GetCursorPos(&at);
    EXPECT_EQ(at.x, 140);
    EXPECT_EQ(at.y, 100);
}

TEST_F(Messages, AnUncoveredWindowIsPaintedOnceHoweverManyPiecesTheDisplayReports) {
    HWND form = make_active_form();
    HWND picture = make_child(form);
    settle();
    // Something that lay over the picture box goes away, reported in two pieces.
    display->expose(picture);
    display->expose(picture);
    pump();
    expect_sequence(log(), {{WM_PAINT, posted, 0, 0, picture}}, "picture box uncovered");
    // Only the uncovered window paints, not its children.
    log().clear();
    // The picture inside the form gets no WM_PAINT of its own here.
    display->expose(form);
    pump();
    expect_sequence(log(), {{WM_PAINT, posted, 0, 0, form}}, "form uncovered");
}

TEST_F(Messages, ACloseRequestIsPostedAndTheDefaultDestroysParentThenChild) {
    HWND form = make_active_form();
    HWND picture = make_child(form);
    // The display posts WM_CLOSE to the form. The default procedure destroys the form, which sends
    // WM_DESTROY to the form before its child. Paints and focus loss around the close are left out
    // of the comparison.
    display->request_close(form);
    pump();
    expect_sequence(log(),
                    {
                        {WM_CLOSE, posted, 0, 0, form},
                        {WM_DESTROY, sent, 0, 0, form},
                        {WM_DESTROY, sent, 0, 0, picture},
                    },
                    "close request", {WM_PAINT, WM_KILLFOCUS});
    EXPECT_FALSE(IsWindow(form));
    EXPECT_FALSE(IsWindow(picture));
    EXPECT_EQ(GetActiveWindow(), 0u);
}

// WM_QUIT is queued between the two posts but still comes last. The loop ends when GetMessageA
// returns FALSE with WM_QUIT, whose wParam holds the exit code 3.
TEST_F(Messages, PostedMessagesComeBeforeInputAndQuitComesLast) {
    HWND form = make_active_form();
    PostMessageA(form, WM_USER, 1, 0);
    display->press_key('A');
    PostQuitMessage(3);
    PostMessageA(form, WM_USER, 2, 0);
    std::vector<UINT> order;
    MSG msg;
    BOOL got = TRUE;
    while ((got = GetMessageA(&msg, 0, 0, 0)) > 0) {
        order.push_back(msg.message);
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(got, FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    // Posted messages come before input the display has not handed over yet.
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER, WM_KEYDOWN}));
    // Filters are refused, not half applied.
    EXPECT_EQ(GetMessageA(&msg, form, 0, 0), -1);
    EXPECT_FALSE(PeekMessageA(&msg, 0, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
}

TEST_F(Messages, ActivationLeavingForAnotherProgramAndComingBack) {
    HWND form = make_active_form();
    HWND picture = make_child(form);
    SetFocus(picture);
    // A window of another program, made by the headless display, which the focus can move to.
    HWND other = display->create_foreign_window("Editor", 0, {0, 0, 300, 300});
    settle();

    display->focus_window(other);
    pump();
    expect_sequence(
        log(), {{WM_ACTIVATE, sent, WA_INACTIVE, 0, form}, {WM_KILLFOCUS, sent, 0, 0, picture}},
        "another program takes the focus");
    EXPECT_EQ(GetActiveWindow(), 0u);
    EXPECT_EQ(GetFocus(), 0u);

    // The viewer's timer gives its picture the focus at every tick: that must
    // not take activation back.
    log().clear();
    for (int i = 0; i < 3; ++i) {
        // SetFocus returns 0 and sends nothing while another program is active. The check on the
        // display's requests below shows that the display was not asked to activate the form
        // either.
        EXPECT_EQ(SetFocus(picture), 0u);
        pump();
    }
    expect_sequence(log(), {}, "SetFocus while another program is active");
    EXPECT_EQ(GetActiveWindow(), 0u);
    EXPECT_EQ(display->focus_top_level(), other);
    EXPECT_TRUE(display->requests().empty());

    // When the form is activated again, the focus goes back to the picture, not to the form
    // itself.
    display->focus_window(form);
    pump();
    expect_sequence(log(),
                    {{WM_ACTIVATE, sent, WA_ACTIVE, 0, form}, {WM_SETFOCUS, sent, 0, 0, picture}},
                    "activation comes back to the remembered focus");
    EXPECT_EQ(GetActiveWindow(), form);
    EXPECT_EQ(GetFocus(), picture);
}

TEST_F(Messages, ActivationMovingBetweenTwoWindowsOfTheProgram) {
    HWND first = make_active_form();
    HWND second = make_top_level({300, 0, 500, 100});
    ShowWindow(second, SW_SHOW);
    pump();
    // lParam of WM_ACTIVATE names the other window: the first form learns which window is taking
    // activation, and the second learns which window gave it up.
    expect_sequence(log(),
                    {
                        {WM_ACTIVATE, sent, WA_INACTIVE, static_cast<LPARAM>(second), first},
                        {WM_KILLFOCUS, sent, 0, 0, first},
                        {WM_ACTIVATE, sent, WA_ACTIVE, static_cast<LPARAM>(first), second},
                        {WM_SETFOCUS, sent, 0, 0, second},
                    },
                    "second form shown", {WM_PAINT});
    EXPECT_EQ(GetActiveWindow(), second);

    // SetFocus into the inactive form, while the program is active, asks
    // for that form to be activated.
    log().clear();
    HWND picture = make_child(first);
    SetFocus(picture);
    pump();
    // After the pump, activation has moved back to the first form and the focus is on its new
    // picture.
    EXPECT_EQ(GetActiveWindow(), first);
    EXPECT_EQ(GetFocus(), picture);
}

}  // namespace
}  // namespace user32_test
