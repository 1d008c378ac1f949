// user32 on a real X server (the suite's private Xvfb, no window manager),
// with a second connection playing the other programs and the user.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "message_log.h"
#include "velmarin/platform/display_driver.h"
#include "velmarin/platform/error.h"
#include "velmarin/platform/user32.h"

// After GoogleTest: Xlib's macros (None, Bool, ...) clash with its names.
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include "on_leaving.h"
#include "velmarin/x11/display.h"
#include "x11_test_display.h"

namespace user32_test {
namespace {

using namespace std::chrono_literals;

// Xvfb starts afresh whenever its last client leaves, and refuses
// connections meanwhile; a connection held for the whole run keeps one test's
// end from failing the next test's start.
class HoldTheServer : public ::testing::Environment {
  public:
    // The connection is opened before the first test and held until the last. If no server
    // answers, held_ stays null and TearDown closes nothing.
    void SetUp() override { held_ = XOpenDisplay(nullptr); }
    void TearDown() override {
        if (held_) XCloseDisplay(held_);
    }

  private:
    ::Display* held_ = nullptr;
};
// Registering at namespace scope makes GoogleTest run this environment around the whole program;
// the returned pointer is not used again.
const auto* const hold_the_server = ::testing::AddGlobalTestEnvironment(new HoldTheServer);

// preview_form and kept_by_preview_hook must be set before preview_hook is installed on a window.
HWND preview_form = 0;
LONG_PTR kept_by_preview_hook = 0;

// This procedure is installed on an embedded child. WM_CLOSE is logged as posted and answered by
// moving the window back into preview_form, so the procedure it replaced never sees the close.
// Every other message goes on to the replaced procedure.
LRESULT preview_hook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        log().push_back({window, message, posted, wParam, lParam});
        SetParent(window, preview_form);
        return 0;
    }
    return CallWindowProcA(kept_by_preview_hook, window, message, wParam, lParam);
}

class X11 : public ::testing::Test {
  protected:
    // Each test gets a fresh driver and registers the recording class on it. `other` is a second,
    // independent connection that plays the other programs and the user.
    void SetUp() override {
        connect();
        WNDCLASSA recorder{0, recording_proc, "Recorder"};
        ASSERT_NE(RegisterClassA(&recorder), 0);
        other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        root = DefaultRootWindow(other);
        log().clear();
    }
    void TearDown() override {
        if (other) XCloseDisplay(other);
        // Installing nullptr leaves no driver in place between tests.
        velmarin::platform::install_display_driver(nullptr);
    }

    // Installs a fresh X11 display driver, in place of the one before.
    void connect() {
        // `x11` points into the object handed to the driver slot, so it stays valid only while
        // that driver is installed.
        auto opened = velmarin::x11::open_display(nullptr);
        x11 = opened.get();
        velmarin::platform::install_display_driver(std::move(opened));
    }

    // Dispatches our messages until done() holds; false after 5 s without.
    bool pump_until(const std::function<bool()>& done) {
        // Syncing `other` first makes sure what the other connection asked for has reached the
        // server before we wait on it. done() is checked after each pump, so a condition that
        // already holds returns after one round.
        XSync(other, False);
        auto deadline = std::chrono::steady_clock::now() + 5s;
        for (;;) {
            pump();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            velmarin::platform::display_driver().wait_events(20);
        }
    }
    // Dispatches for a while, for checks that something does not happen.
    void pump_for(std::chrono::milliseconds span) {
        // Unlike pump_until, this always runs the whole span, so a message that arrives late still
        // shows up in the log.
        XSync(other, False);
        auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            pump();
            velmarin::platform::display_driver().wait_events(10);
        }
    }
    bool seen(UINT message, HWND window) {
        for (const auto& s : log())
            if (s.message == message && s.window == window) return true;
        return false;
    }

    // r gives corners, and the size passed on is right minus left by bottom minus top. Without
    // WS_VISIBLE the form starts hidden.
    HWND make_form(RECT r = {0, 0, 400, 300}, const char* caption = "Velmarin") {
        return CreateWindowExA(0, "Recorder", caption, WS_POPUP, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, 0);
    }
    HWND make_child(HWND parent, RECT r = {0, 0, 200, 150}) {
        return CreateWindowExA(0, "Recorder", "", WS_CHILD | WS_VISIBLE, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, parent);
    }
    // A shown form that has become the active window.
    HWND make_active_form(RECT r = {0, 0, 400, 300}) {
        HWND form = make_form(r);
        ShowWindow(form, SW_SHOW);
        // EXPECT rather than ASSERT, because the helper must return a value; the form is returned
        // even if activation timed out.
        EXPECT_TRUE(pump_until([&] { return GetActiveWindow() == form; }));
        return form;
    }
    // A top-level window of the other program.
    Window make_foreign(const char* name, bool mapped, Window parent = 0) {
        // Every foreign window is 160 by 120 at 600,400 within its parent, which is the root when
        // none is given. XSync makes sure it exists on the server before our connection looks for
        // it.
        Window w = XCreateSimpleWindow(other, parent ? parent : root, 600, 400, 160, 120, 0, 0, 0);
        if (name) XStoreName(other, w, name);
        if (mapped) XMapWindow(other, w);
        XSync(other, False);
        return w;
    }
    Window input_focus() {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(other, &focus, &revert);
        return focus;
    }
    Window parent_of(Window w) {
        Window r = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // XQueryTree's list of children is freed right away; only the parent is wanted.
        XQueryTree(other, w, &r, &parent, &children, &count);
        if (children) XFree(children);
        return parent;
    }
    std::string text_property(Window w, Atom property, Atom* type_out = nullptr) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Up to 1024 32-bit units are read. count is the number of items, which for 8-bit text is
        // the number of bytes. A missing property gives no data and so an empty string.
        XGetWindowProperty(other, w, property, 0, 1024, False, AnyPropertyType, &type, &format,
                           &count, &after, &data);
        std::string text = data ? std::string(reinterpret_cast<char*>(data), count) : "";
        if (data) XFree(data);
        if (type_out) *type_out = type;
        return text;
    }
    // Passing False makes the server create the atom if it does not exist yet.
    Atom atom(const char* name) { return XInternAtom(other, name, False); }

    velmarin::x11::X11Display* x11 = nullptr;  // owned by the driver slot
    ::Display* other = nullptr;
    Window root = 0;
};

TEST_F(X11, OpeningAMissingDisplayFailsWithAPlainMessage) {
    try {
        velmarin::x11::open_display(":4711");
        FAIL() << "no error";
    } catch (const velmarin::RuntimeError& e) {
        // The error text must contain the display name in double quotes.
        EXPECT_NE(std::string(e.what()).find("\":4711\""), std::string::npos) << e.what();
    }
}

TEST_F(X11, ScreenFacts) {
    // The private server's screen is 1024 by 768 at 96 DPI. `other` and our driver's connection
    // must name the same display.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_EQ(velmarin::platform::display_dpi().x, 96);
    EXPECT_EQ(velmarin::platform::display_dpi().y, 96);
    // connect() installs the driver it opened, on the display the tests use.
    ASSERT_TRUE(velmarin::platform::has_display_driver());
    EXPECT_EQ(&velmarin::platform::display_driver(), x11);
    EXPECT_STREQ(DisplayString(x11->connection()), DisplayString(other));
}

TEST_F(X11, WindowsCarryTheirCaptionCloseProtocolAndAGlVisual) {
    // The caption holds a non-ASCII letter. _NET_WM_NAME must carry it as UTF8_STRING, and WM_NAME
    // must hold the same bytes. HWND values are X window ids here, so `other` can query them
    // directly.
    HWND form = make_form({0, 0, 100, 100}, "Velmarin Ön");
    HWND child = make_child(form);
    Atom type = 0;
    EXPECT_EQ(text_property(form, atom("_NET_WM_NAME"), &type), "Velmarin Ön");
    EXPECT_EQ(type, atom("UTF8_STRING"));
    EXPECT_EQ(text_property(form, XA_WM_NAME), "Velmarin Ön");

    for (HWND w : {form, child}) {
        Atom* protocols = nullptr;
        int count = 0;
        ASSERT_TRUE(XGetWMProtocols(other, w, &protocols, &count));
        // Top-level windows and children alike list exactly one protocol, WM_DELETE_WINDOW.
        ASSERT_EQ(count, 1);
        EXPECT_EQ(protocols[0], atom("WM_DELETE_WINDOW"));
        XFree(protocols);

        // The visual every window is made with: double-buffered RGBA with
        // a depth buffer, so that GL can use the window as it is.
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(other, w, &attributes));
        XVisualInfo visual = x11->visual();
        EXPECT_EQ(XVisualIDFromVisual(attributes.visual), visual.visualid);
        int doublebuffer = 0;
        int depth = 0;
        int red = 0;
        glXGetConfig(x11->connection(), &visual, GLX_DOUBLEBUFFER, &doublebuffer);
        glXGetConfig(x11->connection(), &visual, GLX_DEPTH_SIZE, &depth);
        glXGetConfig(x11->connection(), &visual, GLX_RED_SIZE, &red);
        EXPECT_TRUE(doublebuffer);
        EXPECT_GE(depth, 24);
        EXPECT_EQ(red, 8);
    }
}

// The scene mimics a window manager's frames. An unnamed frame holds a client one level down, and
// an unnamed outer frame holds a client three levels down, each client marked with WM_STATE. The
// unmarked child of a named top-level window must not be found. A prefix of a caption does not
// match.
TEST_F(X11, FindWindowSeesHiddenTopLevelWindowsOfOtherProgramsButNoChildren) {
    Window hidden = make_foreign("Velmarin", false);
    Window host = make_foreign("Host", true);
    make_foreign("Probe Child", true, host);
    // A window manager's frame with its client one level down.
    Window frame = make_foreign(nullptr, true);
    Window client = make_foreign("Framed Client", true, frame);
    // Another frame that wraps its client twice more.
    Window outer = make_foreign(nullptr, true);
    Window wrapper = make_foreign(nullptr, true, outer);
    Window inner_wrapper = make_foreign(nullptr, true, wrapper);
    Window wrapped = make_foreign("Wrapped Client", true, inner_wrapper);
    // WM_STATE holds a state and an icon window; 1 is the ICCCM normal state.
    long wm_state[2] = {1, 0};
    for (Window marked : {client, wrapped})
        XChangeProperty(other, marked, atom("WM_STATE"), atom("WM_STATE"), 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(wm_state), 2);
    XSync(other, False);

    struct Case {
        const char* caption;
        HWND found;
    };
    const Case cases[] = {
        {"Velmarin", static_cast<HWND>(hidden)},
        {"VELMARIN", static_cast<HWND>(hidden)},
        {"velMarin", static_cast<HWND>(hidden)},
        {"Velmari", 0},
        {"probe child", 0},
        {"framed client", static_cast<HWND>(client)},
        {"wrapped client", static_cast<HWND>(wrapped)},
    };
    for (const auto& c : cases) EXPECT_EQ(FindWindowA(nullptr, c.caption), c.found) << c.caption;

    // Once the other program's window is gone, FindWindowA no longer finds it. Our own form,
    // though still hidden, is found instead.
    XDestroyWindow(other, hidden);
    XSync(other, False);
    EXPECT_EQ(FindWindowA(nullptr, "Velmarin"), 0u);
    // Our own hidden form counts as well.
    HWND ours = make_form({0, 0, 10, 10}, "Velmarin");
    EXPECT_EQ(FindWindowA(nullptr, "velmarin"), ours);
}

TEST_F(X11, FindWindowLooksOnlyAsDeepAsWindowManagersNest) {
    // Another program's chain of nested windows with a marked client at its
    // bottom, far deeper than any window manager puts one.
    constexpr int chain_length = 2000;
    Window top = make_foreign(nullptr, false);
    Window bottom = top;
    // Each new window is made a child of the last, so bottom ends 2000 levels below top.
    for (int i = 0; i < chain_length; ++i)
        bottom = XCreateSimpleWindow(other, bottom, 0, 0, 10, 10, 0, 0, 0);
    XStoreName(other, bottom, "Deep Client");
    long wm_state[2] = {1, 0};
    XChangeProperty(other, bottom, atom("WM_STATE"), atom("WM_STATE"), 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(wm_state), 2);
    XSync(other, False);

    // The probe's requests on our connection tell how many windows it
    // looked at: a few for each, and far fewer than the chain holds.
    ::Display* ours = x11->connection();
    // NextRequest gives the serial of our connection's next request, so the difference counts the
    // requests FindWindowA sent. Staying under chain_length / 4, that is 500, shows that the
    // search did not walk the chain to its bottom.
    const unsigned long before = NextRequest(ours);
    EXPECT_EQ(FindWindowA(nullptr, "Deep Client"), 0u);
    const unsigned long requests = NextRequest(ours) - before;
    EXPECT_LT(requests, static_cast<unsigned long>(chain_length / 4));
    // Destroying the top removes the whole chain for the tests that follow.
    XDestroyWindow(other, top);
}

// Each key is tapped from the other connection. The focused child gets WM_KEYDOWN and then
// WM_KEYUP carrying the virtual key: letters as their uppercase character, digits as their own
// character. Paint messages are left out of the comparison. The first press of a tap never carries
// KF_REPEAT.
TEST_F(X11, KeysReachTheFocusWindowAsVirtualKeyCodes) {
    HWND form = make_active_form();
    HWND picture = make_child(form);
    SetFocus(picture);
    struct Case {
        KeySym keysym;
        int code;
    };
    const Case cases[] = {
        {XK_F1, VK_F1},       {XK_F2, VK_F2},         {XK_F9, VK_F9},
        {XK_F10, VK_F10},     {XK_F12, VK_F12},       {XK_Escape, VK_ESCAPE},
        {XK_Left, VK_LEFT},   {XK_Up, VK_UP},         {XK_Right, VK_RIGHT},
        {XK_Down, VK_DOWN},   {XK_Home, VK_HOME},     {XK_End, VK_END},
        {XK_Prior, VK_PRIOR}, {XK_Next, VK_NEXT},     {XK_a, 'A'},
        {XK_7, '7'},          {XK_Shift_L, VK_SHIFT}, {XK_Control_L, VK_CONTROL},
        {XK_Alt_L, VK_MENU},
    };
    for (const auto& c : cases) {
        KeyCode keycode = XKeysymToKeycode(other, c.keysym);
        // A keycode of 0 means the server's keyboard map has no key for that symbol.
        ASSERT_NE(keycode, 0) << XKeysymToString(c.keysym);
        log().clear();
        velmarin::test::tap_keycode(other, keycode);
        ASSERT_TRUE(pump_until([&] { return seen(WM_KEYUP, picture); }))
            << XKeysymToString(c.keysym);
        expect_sequence(log(),
                        {{WM_KEYDOWN, posted, static_cast<WPARAM>(c.code), {}, picture},
                         {WM_KEYUP, posted, static_cast<WPARAM>(c.code), {}, picture}},
                        XKeysymToString(c.keysym), {WM_PAINT});
        EXPECT_FALSE(HIWORD(static_cast<DWORD>(log()[0].lParam)) & KF_REPEAT);
    }

    // A key held down repeats: the server's own auto-repeat, made quick
    // here, gives presses without releases between them, and every press
    // after the first is marked as a repeat.
    XkbSetAutoRepeatRate(other, XkbUseCoreKbd, 30, 20);
    log().clear();
    KeyCode right = XKeysymToKeycode(other, XK_Right);
    // The key is pressed and held until at least three presses have come in, and only then
    // released.
    XTestFakeKeyEvent(other, right, True, 0);
    auto presses = [&] {
        return std::count_if(log().begin(), log().end(),
                             [](const Seen& s) { return s.message == WM_KEYDOWN; });
    };
    ASSERT_TRUE(pump_until([&] { return presses() >= 3; }));
    XTestFakeKeyEvent(other, right, False, 0);
    ASSERT_TRUE(pump_until([&] { return seen(WM_KEYUP, picture); }));
    // The repeat flags of every press before the release are collected, in order.
    std::vector<bool> repeats;
    for (const auto& s : log()) {
        if (s.message == WM_KEYUP) break;
        if (s.message == WM_KEYDOWN) {
            EXPECT_EQ(s.wParam, static_cast<WPARAM>(VK_RIGHT));
            repeats.push_back(HIWORD(static_cast<DWORD>(s.lParam)) & KF_REPEAT);
        }
    }
    ASSERT_GE(repeats.size(), 3u);
    EXPECT_FALSE(repeats[0]);
    EXPECT_TRUE(std::all_of(repeats.begin() + 1, repeats.end(), [](bool r) { return r; }));
}

TEST_F(X11, KeypadKeysGiveDigitsOnlyWhileNumLockIsOn) {
    HWND form = make_active_form();
    HWND picture = make_child(form);
    SetFocus(picture);
    // The Num Lock modifier bit comes from the server's keyboard map.
    const unsigned num_lock_bit = XkbKeysymToModifiers(other, XK_Num_Lock);
    ASSERT_NE(num_lock_bit, 0u) << "the keyboard map has no Num Lock";
    auto tap = [&](KeySym keysym) {
        velmarin::test::tap_keycode(other, XKeysymToKeycode(other, keysym));
        XSync(other, False);
    };
    auto num_lock_is_on = [&] {
        XkbStateRec state{};
        XkbGetState(other, XkbUseCoreKbd, &state);
        return (state.locked_mods & num_lock_bit) != 0;
    };
    auto set_num_lock = [&](bool on) {
        // The key is tapped only when the state differs. The return value tells whether the state
        // now matches, since a tap is not certain to change it.
        if (num_lock_is_on() != on) tap(XK_Num_Lock);
        return num_lock_is_on() == on;
    };
    // The server's lock state outlives the test; it is left as it was found.
    struct Restore {
        std::function<void()> undo;
        ~Restore() { undo(); }
    } restore{[&, was_on = num_lock_is_on()] { set_num_lock(was_on); }};

    struct Case {
        bool num_lock;
        KeySym key;  // the keypad key's symbol without Num Lock, which finds it
        int code;
    };
    // With Num Lock on, the keypad's up key gives VK_NUMPAD0 + 8, the eight, and its delete key
    // gives VK_DECIMAL. With Num Lock off, the same keys give the cursor and editing codes.
    const Case cases[] = {
        {true, XK_KP_Up, VK_NUMPAD0 + 8},   {true, XK_KP_Insert, VK_NUMPAD0},
        {true, XK_KP_Left, VK_NUMPAD0 + 4}, {true, XK_KP_Delete, VK_DECIMAL},
        {false, XK_KP_Up, VK_UP},           {false, XK_KP_Insert, VK_INSERT},
        {false, XK_KP_Left, VK_LEFT},       {false, XK_KP_Delete, VK_DELETE},
    };
    for (const auto& c : cases) {
        const std::string name =
            std::string(XKeysymToString(c.key)) + (c.num_lock ? ", Num Lock on" : ", Num Lock off");
        ASSERT_NE(XKeysymToKeycode(other, c.key), 0) << name;
        ASSERT_TRUE(set_num_lock(c.num_lock)) << name;
        // Letting the Num Lock tap's own events be handled before the log is cleared keeps them
        // out of the sequence that is checked.
        pump_for(50ms);
        log().clear();
        tap(c.key);
        ASSERT_TRUE(pump_until([&] { return seen(WM_KEYUP, picture); })) << name;
        expect_sequence(log(),
                        {{WM_KEYDOWN, posted, static_cast<WPARAM>(c.code), {}, picture},
                         {WM_KEYUP, posted, static_cast<WPARAM>(c.code), {}, picture}},
                        name, {WM_PAINT});
    }
}

TEST_F(X11, AWheelNotchReachesTheFocusWindowAsPlusOrMinus120) {
    HWND form = make_active_form({0, 0, 400, 300});
    HWND picture = make_child(form, {0, 0, 400, 300});
    SetFocus(picture);
    // The pointer is put into the child at 50,60 first. Form and child both sit at the origin, so
    // 50,60 holds in screen and client terms alike.
    SetCursorPos(50, 60);
    pump_until([&] { return seen(WM_MOUSEMOVE, picture); });
    struct Case {
        unsigned int button;
        int delta;
    };
    // Buttons 4 and 5 are the X wheel's up and down. One press and release of either gives one
    // notch: +120 or -120.
    const Case cases[] = {{4, 120}, {5, -120}};
    for (const auto& c : cases) {
        log().clear();
        XTestFakeButtonEvent(other, c.button, True, 0);
        XTestFakeButtonEvent(other, c.button, False, 0);
        ASSERT_TRUE(pump_until([&] { return seen(WM_MOUSEWHEEL, picture); }));
        // The wheel message must be the first entry after the log was cleared. No key or button is
        // held, so the key-state word is 0.
        const Seen& wheel = log().front();
        EXPECT_EQ(wheel.window, picture);
        EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel.wParam), c.delta);
        EXPECT_EQ(GET_KEYSTATE_WPARAM(wheel.wParam), 0);
        EXPECT_EQ(GET_X_LPARAM(wheel.lParam), 50);
        EXPECT_EQ(GET_Y_LPARAM(wheel.lParam), 60);
    }
}

TEST_F(X11, SetCursorPosReachesTheProgramAsAMouseMove) {
    // The form is at 100,100 and the child at 10,20 inside it, so the child starts at 110,120 on
    // the screen. Pointer 150,140 is therefore 40,20 in the child. GetCursorPos reports the screen
    // position unchanged.
    HWND form = make_active_form({100, 100, 500, 400});
    HWND picture = make_child(form, {10, 20, 210, 170});
    ASSERT_TRUE(SetCursorPos(150, 140));
    ASSERT_TRUE(pump_until([&] { return seen(WM_MOUSEMOVE, picture); }));
    auto move = *std::find_if(log().begin(), log().end(),
                              [](const Seen& s) { return s.message == WM_MOUSEMOVE; });
    EXPECT_EQ(move.window, picture);
    EXPECT_EQ(GET_X_LPARAM(move.lParam), 40);
    EXPECT_EQ(GET_Y_LPARAM(move.lParam), 20);
    POINT at{};
    ASSERT_TRUE(GetCursorPos(&at));
    EXPECT_EQ(at.x, 150);
    EXPECT_EQ(at.y, 140);
}

TEST_F(X11, TheHiddenPointerIsInvisibleOverOurWindowsOnly) {
    HWND form = make_active_form({0, 0, 300, 300});
    make_foreign("Editor", true);  // at 600, 400
    // Whether the pointer shows, from what the server draws for it.
    auto visible_at = [&](int x, int y) {
        XWarpPointer(other, 0, root, 0, 0, 0, 0, x, y);
        XSync(other, False);
        XFixesCursorImage* image = XFixesGetCursorImage(other);
        bool visible = false;
        for (int i = 0; i < image->width * image->height; ++i)
            if (image->pixels[i] >> 24) visible = true;
        XFree(image);
        return visible;
    };
    ASSERT_TRUE(visible_at(100, 100));
    EXPECT_EQ(ShowCursor(FALSE), -1);
    // Syncing our connection makes sure the hiding requests reach the server before the image is
    // read.
    XSync(x11->connection(), False);
    EXPECT_FALSE(visible_at(100, 100));
    // The foreign window covers 600 to 760 by 400 to 520, so 650,450 lies over it.
    EXPECT_TRUE(visible_at(650, 450)) << "over another program's window";
    make_child(form, {0, 0, 50, 50});
    XSync(x11->connection(), False);
    EXPECT_FALSE(visible_at(20, 20)) << "over a window made while hidden";
    EXPECT_EQ(ShowCursor(TRUE), 0);
    XSync(x11->connection(), False);
    EXPECT_TRUE(visible_at(20, 20));
}

TEST_F(X11, ActivationLostToAnotherClientIsNotTakenBackBySetFocus) {
    HWND form = make_active_form();
    HWND picture = make_child(form);
    SetFocus(picture);
    // SetFocus on the child leaves the X input focus on the top-level form.
    EXPECT_EQ(input_focus(), static_cast<Window>(form));

    Window editor = make_foreign("Editor", true);
    // Another client takes the X focus. The program then has no active window and no focus, and
    // the form hears WM_ACTIVATE.
    XSetInputFocus(other, editor, RevertToParent, CurrentTime);
    ASSERT_TRUE(pump_until([&] { return GetActiveWindow() == 0; }));
    EXPECT_EQ(GetFocus(), 0u);
    EXPECT_TRUE(seen(WM_ACTIVATE, form));

    // Repeated SetFocus calls neither reactivate the form nor take the X focus back from the
    // editor.
    for (int i = 0; i < 5; ++i) {
        SetFocus(picture);
        pump_for(20ms);
    }
    EXPECT_EQ(GetActiveWindow(), 0u);
    EXPECT_EQ(input_focus(), editor);

    // The user comes back: the focus goes where the program last put it.
    XSetInputFocus(other, static_cast<Window>(form), RevertToParent, CurrentTime);
    ASSERT_TRUE(pump_until([&] { return GetActiveWindow() == form; }));
    // The focus returns to the child that SetFocus last named.
    EXPECT_EQ(GetFocus(), picture);
}

TEST_F(X11, TopmostPlacementRaisesAboveOtherWindowsAndKeepsPlaceAndSize) {
    HWND form = make_active_form({0, 0, 300, 200});
    Window editor = make_foreign("Editor", true);
    // XQueryTree lists the root's children from the bottom of the stack to the top, so a larger
    // position means higher. The editor, made later, starts above the form.
    auto stacking = [&] {
        Window r = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(other, root, &r, &parent, &children, &count);
        std::vector<Window> order(children, children + count);
        if (children) XFree(children);
        return order;
    };
    auto position = [&](const std::vector<Window>& order, Window w) {
        return std::find(order.begin(), order.end(), w) - order.begin();
    };
    ASSERT_LT(position(stacking(), form), position(stacking(), editor));
    // 0x53 is the flag set the headless test spells out: SWP_NOSIZE, SWP_NOMOVE, SWP_NOACTIVATE
    // and SWP_SHOWWINDOW.
    EXPECT_TRUE(SetWindowPos(form, HWND_TOPMOST, 0, 0, 0, 0, 0x53));
    XSync(x11->connection(), False);
    EXPECT_GT(position(stacking(), form), position(stacking(), editor));
    XWindowAttributes attributes;
    XGetWindowAttributes(other, form, &attributes);
    // The form keeps its 300 by 200 size and stays mapped.
    EXPECT_EQ(attributes.width, 300);
    EXPECT_EQ(attributes.height, 200);
    EXPECT_EQ(attributes.map_state, IsViewable);
}

TEST_F(X11, AFramelessWindowOverTheWholeScreenAsksTheWindowManagerForFullScreen) {
    // The other connection plays a window manager: it names itself on the
    // root, lists the full-screen state, and receives what clients ask.
    const Window check = XCreateSimpleWindow(other, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom check_atom = atom("_NET_SUPPORTING_WM_CHECK");
    // The root is shared by the tests after this one: its properties go
    // however the test ends.
    const velmarin::test::OnLeaving root_cleared([&] {
        XDeleteProperty(other, root, check_atom);
        XDeleteProperty(other, root, atom("_NET_SUPPORTED"));
        XSync(other, False);
    });
    // Per EWMH, the check window and the root both point to the check window, which shows that a
    // window manager is running.
    for (Window w : {check, root})
        XChangeProperty(other, w, check_atom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
    const Atom fullscreen = atom("_NET_WM_STATE_FULLSCREEN");
    const Atom supported[] = {atom("_NET_WM_STATE"), fullscreen};
    XChangeProperty(other, root, atom("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 2);
    // With substructure redirection on the root, the other connection receives the client messages
    // our driver sends to the root.
    XSelectInput(other, root, SubstructureRedirectMask);
    XSync(other, False);
    // The driver looks for a window manager when it connects.
    connect();
    WNDCLASSA recorder{0, recording_proc, "Recorder"};
    ASSERT_NE(RegisterClassA(&recorder), 0);

    const int width = DisplayWidth(other, DefaultScreen(other));
    const int height = DisplayHeight(other, DefaultScreen(other));
    const auto in_state = [&](HWND window, Atom state) {
        // Syncing our connection first makes sure our property changes are on the server before
        // `other` reads up to 64 state atoms.
        XSync(x11->connection(), False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(other, window, atom("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type,
                           &format, &count, &after, &data);
        const auto* states = reinterpret_cast<const Atom*>(data);
        const bool found = data && std::find(states, states + count, state) != states + count;
        if (data) XFree(data);
        return found;
    };
    const auto asks_for_full_screen = [&](HWND window) { return in_state(window, fullscreen); };
    HWND form = make_form({0, 0, 400, 300});
    EXPECT_FALSE(asks_for_full_screen(form));
    // Before the form is mapped, a frameless window sized to the whole screen is marked
    // full-screen in its property. A framed window of the same size is not.
    MoveWindow(form, 0, 0, width, height, TRUE);
    EXPECT_TRUE(asks_for_full_screen(form)) << "before it maps, in the property";
    HWND framed = CreateWindowExA(0, "Recorder", "Framed", WS_OVERLAPPED | WS_CAPTION, 0, 0, width,
                                  height, 0);
    EXPECT_FALSE(asks_for_full_screen(framed)) << "a window with a frame is not full-screen";

    // Once it is the window manager's, by messages to the root. Kept above,
    // a full-screen window says so only in the property: asked by message
    // for the above state too, IceWM keeps its taskbar over the window.
    const Atom above = atom("_NET_WM_STATE_ABOVE");
    ShowWindow(form, SW_SHOW);
    // Once the form is shown, shrinking it asks by message to leave the full-screen state (0), and
    // growing it back asks to enter it (1). That makes {0, 1}, in order.
    MoveWindow(form, 10, 10, 200, 100, TRUE);
    MoveWindow(form, 0, 0, width, height, TRUE);
    SetWindowPos(form, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_TRUE(in_state(form, above));
    HWND small = make_form({0, 0, 400, 300});
    ShowWindow(small, SW_SHOW);
    SetWindowPos(small, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    XSync(x11->connection(), False);
    std::vector<long> asked;  // 1 into the full-screen state, 0 out of it
    std::vector<HWND> asked_above;
    XEvent e;
    // All queued client messages on `other` are drained. For _NET_WM_STATE, l[0] is the action, 0
    // to remove and 1 to add, and l[1] is the first state atom.
    while (XCheckTypedEvent(other, ClientMessage, &e)) {
        if (e.xclient.message_type != atom("_NET_WM_STATE")) continue;
        const auto state = static_cast<Atom>(e.xclient.data.l[1]);
        if (e.xclient.window == form && state == fullscreen) asked.push_back(e.xclient.data.l[0]);
        if (state == above) asked_above.push_back(static_cast<HWND>(e.xclient.window));
    }
    EXPECT_EQ(asked, (std::vector<long>{0, 1}));
    EXPECT_EQ(asked_above, std::vector<HWND>{small}) << "only the window that is not full-screen";
}

TEST_F(X11, SizeChangesAreSentOnceAndZeroSizesHold) {
    HWND form = make_active_form({0, 0, 300, 200});
    pump_for(50ms);
    struct Case {
        int width;
        int height;
        unsigned int x_width;
        unsigned int x_height;
    };
    // The program may see a width or height of 0 in WM_SIZE and in GetClientRect, while the X
    // window is kept at least 1 by 1, since X allows no zero size. Each change sends exactly one
    // WM_SIZE.
    const Case cases[] = {{300, 0, 300, 1}, {0, 0, 1, 1}, {1024, 768, 1024, 768}};
    for (const auto& c : cases) {
        log().clear();
        MoveWindow(form, 0, 0, c.width, c.height, TRUE);
        pump_for(50ms);
        expect_sequence(log(), {{WM_SIZE, sent, SIZE_RESTORED, MAKELPARAM(c.width, c.height)}},
                        std::to_string(c.width) + "x" + std::to_string(c.height), {WM_PAINT});
        XWindowAttributes attributes;
        XGetWindowAttributes(other, form, &attributes);
        EXPECT_EQ(static_cast<unsigned>(attributes.width), c.x_width);
        EXPECT_EQ(static_cast<unsigned>(attributes.height), c.x_height);
        RECT client{};
        GetClientRect(form, &client);
        EXPECT_EQ(client.right, c.width);
        EXPECT_EQ(client.bottom, c.height);
    }

    // Two changes before the display answers the first: its late report of
    // the first size must not undo the second.
    log().clear();
    MoveWindow(form, 0, 0, 640, 0, TRUE);
    MoveWindow(form, 0, 0, 800, 600, TRUE);
    pump_for(50ms);
    expect_sequence(log(),
                    {{WM_SIZE, sent, SIZE_RESTORED, MAKELPARAM(640, 0)},
                     {WM_SIZE, sent, SIZE_RESTORED, MAKELPARAM(800, 600)}},
                    "two quick changes", {WM_PAINT});
    RECT client{};
    GetClientRect(form, &client);
    // The late report from the server of the 640 by 1 window must not overwrite the 800 by 600
    // that followed it.
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
}

TEST_F(X11, AChildEmbeddedInAnotherClientsWindowSurvivesThatWindowGoing) {
    HWND form = make_form();
    HWND picture = make_child(form, {0, 0, 20, 20});
    Window host = make_foreign("Preview", true);

    RECT client{};
    ASSERT_TRUE(IsWindow(static_cast<HWND>(host)));
    ASSERT_TRUE(GetClientRect(static_cast<HWND>(host), &client));
    // The foreign host is 160 by 120, as make_foreign makes every window. Embedding changes the
    // child's X parent too.
    EXPECT_EQ(client.right, 160);
    EXPECT_EQ(client.bottom, 120);
    EXPECT_EQ(SetParent(picture, static_cast<HWND>(host)), form);
    EXPECT_EQ(parent_of(picture), host);

    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = picture;
    close.xclient.message_type = atom("WM_PROTOCOLS");
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(atom("WM_DELETE_WINDOW"));
    close.xclient.data.l[1] = CurrentTime;
    // The close request reaches the embedded window, whose hook takes it
    // back into its form instead of letting it be destroyed.
    preview_form = form;
    kept_by_preview_hook =
        SetWindowLongA(picture, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&preview_hook));
    // With an empty event mask, the event goes to the client that created the window, here our
    // driver. It arrives as WM_CLOSE, and the hook moves the child back into the form both in the
    // program and on the server.
    XSendEvent(other, picture, False, 0, &close);
    ASSERT_TRUE(pump_until([&] { return seen(WM_CLOSE, picture); }));
    EXPECT_TRUE(IsWindow(picture));
    EXPECT_EQ(GetParent(picture), form);
    EXPECT_EQ(parent_of(picture), static_cast<Window>(form));

    HWND second = make_child(form, {0, 0, 20, 20});
    EXPECT_EQ(SetParent(second, static_cast<HWND>(host)), form);
    // Another client destroys the host while a second child sits in it. Only that child is
    // destroyed, and the host handle turns invalid.
    XDestroyWindow(other, host);
    ASSERT_TRUE(pump_until([&] { return seen(WM_DESTROY, second); }));
    client = {1, 2, 3, 4};
    EXPECT_FALSE(IsWindow(static_cast<HWND>(host)));
    EXPECT_FALSE(GetClientRect(static_cast<HWND>(host), &client));
    // The failed GetClientRect leaves the rect as it was, so right keeps its 3.
    EXPECT_EQ(client.right, 3);
    EXPECT_FALSE(IsWindow(second));
    EXPECT_EQ(SetParent(second, form), 0u);
    HWND third = make_child(form);
    // Embedding into the vanished host fails, and the third child's X parent stays the form.
    EXPECT_EQ(SetParent(third, static_cast<HWND>(host)), 0u);
    EXPECT_EQ(parent_of(third), static_cast<Window>(form));
    EXPECT_TRUE(IsWindow(form));
}

TEST_F(X11, WindowsDestroyedByAnotherClientAreDestroyedAsATreeParentFirst) {
    HWND form = make_form();
    HWND picture = make_child(form);
    HWND notice = make_child(picture, {0, 0, 50, 20});
    HWND other_box = make_child(form, {0, 160, 100, 50});
    ShowWindow(form, SW_SHOW);
    pump_for(100ms);

    // Another client destroys one child of ours: that child alone goes.
    log().clear();
    // Destroying one of our children from outside takes only that child and leaves the form.
    XDestroyWindow(other, other_box);
    ASSERT_TRUE(pump_until([&] { return seen(WM_DESTROY, other_box); }));
    expect_sequence(log(), {{WM_DESTROY, sent, 0, 0, other_box}}, "one child destroyed",
                    {WM_PAINT});
    EXPECT_FALSE(IsWindow(other_box));
    EXPECT_TRUE(IsWindow(form));

    // The server tells of the windows below before their parent; the form
    // still learns first, as when it is destroyed by its own program.
    log().clear();
    XDestroyWindow(other, form);
    ASSERT_TRUE(pump_until([&] { return seen(WM_DESTROY, form); }));
    // The first WM_DESTROY arrives before the rest, so waiting a little longer lets the remaining
    // ones reach the log. Activation and focus messages are left out of the comparison.
    pump_for(100ms);
    expect_sequence(log(),
                    {{WM_DESTROY, sent, 0, 0, form},
                     {WM_DESTROY, sent, 0, 0, picture},
                     {WM_DESTROY, sent, 0, 0, notice}},
                    "the form destroyed", {WM_PAINT, WM_ACTIVATE, WM_KILLFOCUS});
    for (HWND gone : {form, picture, notice}) EXPECT_FALSE(IsWindow(gone));
}

}  // namespace
}  // namespace user32_test
