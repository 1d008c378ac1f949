// clang-format off
// gtest before Xlib, whose macros (None, Bool) clash with gtest's names.
#include <gtest/gtest.h>
// clang-format on

#include "velmarin/x11/x11_dialog.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "velmarin/platform/termination.h"
#include "x11_test_display.h"

namespace velmarin {
namespace {

using platform::DialogField;
using platform::DialogIcon;
using platform::DialogResult;
using platform::DialogSpec;
using platform::Rgb;
using Shown = x11::X11DialogDriver::Shown;
using test::tap;
using test::type_ascii;

// Runs with the dialog's connection, another client's connection, and the dialog as shown.
using Step = std::function<void(Display*, Display*, const Shown&)>;

// Two fields, the second of them masked, and two buttons. The cases below expect Enter to answer
// button 0 and Escape or a close to answer button 1, with values holding one string per field in
// field order.
DialogSpec sign_in_dialog() {
    DialogSpec spec;
    spec.title = "Parola Değiştir";
    spec.text = "Yeni parolayı iki kez yazın.";
    spec.fields = {DialogField{"Ad:", false}, DialogField{"Parola:", true}};
    spec.buttons = {"Tamam", "İptal"};
    return spec;
}

// A box with no fields and a single button, so its first and last button are both index 0. The
// signal test expects a close to answer button 0 here with an empty values list.
DialogSpec fatal_error_box() {
    DialogSpec spec;
    spec.title = "Fatal Error In Ondravik";
    spec.text = "Fatal Error: Could not retrieve pixel format!";
    spec.icon = DialogIcon::critical;
    spec.buttons = {"OK"};
    return spec;
}

// r is in the dialog window's own coordinates, but XTestFakeMotionEvent moves the pointer in root
// coordinates, so the centre of r is translated first. For example, an 80x24 box at (20,100) in a
// window whose origin is at root (300,200) puts the pointer at (360,312).
void pointer_to(Display* display, const Shown& shown, const XRectangle& r) {
    Window child = None;
    int x = 0;
    int y = 0;
    XTranslateCoordinates(display, shown.window, DefaultRootWindow(display), r.x + r.width / 2,
                          r.y + r.height / 2, &x, &y, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, 0);
}

// Presses or releases button 1 through XTest with no delay. It is separate from click_at so that a
// test can move the pointer between the press and the release.
void left_button(Display* display, bool down) {
    XTestFakeButtonEvent(display, Button1, down, 0);
}

// A press and a release at the same spot, the centre of r, which is what the dialog takes as a
// click there.
void click_at(Display* display, const Shown& shown, const XRectangle& r) {
    pointer_to(display, shown, r);
    left_button(display, true);
    left_button(display, false);
}

// Builds the WM_PROTOCOLS / WM_DELETE_WINDOW client message that a window manager sends to close a
// window. It is sent straight to the window with an empty event mask, so it reaches only the
// window's own client.
void send_close_request(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
}

// Reads at most 1024 32-bit units of the named property, whatever its type, and takes its bytes as
// they are. For an 8-bit property such as _NET_WM_NAME, items is the byte count. A missing
// property leaves data null and gives an empty string.
std::string utf8_property(Display* display, Window window, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False,
                       AnyPropertyType, &type, &format, &items, &after, &data);
    std::string value = data != nullptr ? std::string(reinterpret_cast<char*>(data), items) : "";
    if (data != nullptr) {
        XFree(data);
    }
    return value;
}

// WM_NAME in whichever text encoding it was stored, as UTF-8.
std::string wm_name(Display* display, Window window) {
    XTextProperty property{};
    if (XGetWMName(display, window, &property) == 0) {
        return {};
    }
    char** list = nullptr;
    int count = 0;
    std::string name;
    // Converts through Xlib's locale text machinery, so a name stored as COMPOUND_TEXT or as UTF-8
    // comes back the same. When the conversion fails or yields no strings, the name stays empty,
    // but the property's value is still freed below.
    if (Xutf8TextPropertyToTextList(display, &property, &list, &count) == Success && count > 0) {
        name = list[0];
        XFreeStringList(list);
    }
    XFree(property.value);
    return name;
}

// Predicate for XCheckIfEvent. It matches any queued event whose window is the one the XPointer
// points at.
Bool event_of(Display*, XEvent* event, XPointer window) {
    return event->xany.window == *reinterpret_cast<Window*>(window);
}

// Holds the number of protocol errors seen since window_exists last reset it. It is a global
// because an Xlib error handler takes no user data.
int trapped_errors = 0;
// Returning 0 lets Xlib go on after the error instead of ending the test program.
int count_error(Display*, XErrorEvent*) {
    ++trapped_errors;
    return 0;
}

// Asks for the window's attributes while a counting error handler is in place, and a window that
// is gone shows up as an error. The first sync drains errors from earlier requests so they are not
// counted. The second waits until any error from this request has arrived, before the old handler
// is put back.
bool window_exists(Display* display, Window window) {
    XSync(display, False);
    trapped_errors = 0;
    const auto previous = XSetErrorHandler(count_error);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    XSync(display, False);
    XSetErrorHandler(previous);
    return trapped_errors == 0;
}

// The dialog runs on display, while other stands for a second client. Members are initialised top
// down, so display is open before driver is built on it.
class X11Dialog : public ::testing::Test {
  protected:
    test::TestDisplay display;
    test::TestDisplay other;  // another program on the same display
    x11::X11DialogDriver driver{display.get()};

    // Runs the dialog and, each time it waits for input, the next step. A
    // dialog still waiting after the last step is a failure and is escaped.
    DialogResult run(const DialogSpec& spec, const std::vector<Step>& steps) {
        // Counts the steps run so far. The hook captures it by reference, which is sound because
        // the hook is cleared before this call returns.
        std::size_t next = 0;
        // The driver calls this hook each time the dialog waits for input, and each call runs one
        // step. It then syncs both connections so that the faked input, and any requests from the
        // other client, reach the server before the dialog waits again.
        driver.set_idle_hook([&](const Shown& shown) {
            if (next < steps.size()) {
                steps[next++](display.get(), other.get(), shown);
            } else {
                ADD_FAILURE() << "the dialog still waits after the last step";
                // Escape answers the last button, so a test with too few steps still ends instead
                // of waiting for ever.
                tap(display.get(), XK_Escape);
            }
            XSync(display.get(), False);
            XSync(other.get(), False);
        });
        DialogResult result = driver.run_modal(spec);
        // If the dialog returned before every step ran, next falls short of steps.size() and the
        // test fails here.
        EXPECT_EQ(next, steps.size());
        // Cleared so that a later run_modal does not call a hook holding references to this call's
        // locals.
        driver.set_idle_hook(nullptr);
        return result;
    }
};

TEST_F(X11Dialog, KeysAndClicksGiveTheAnswer) {
    // Turns a key sequence, which needs only the dialog's connection, into a Step.
    const auto keys = [](std::function<void(Display*)> type) -> Step {
        return [type](Display* d, Display*, const Shown&) { type(d); };
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int button;
        std::vector<std::string> values;
    };
    // Every case runs a fresh sign-in dialog in one step or more. button is the expected answer,
    // and values the expected text of the two fields.
    const Case cases[] = {
        {"Enter answers the first button with what was typed",
         {keys([](Display* d) {
             type_ascii(d, "abc");
             tap(d, XK_Tab);
             type_ascii(d, "d");
             tap(d, XK_Return);
         })},
         0,
         {"abc", "d"}},
        {"Shift+Tab goes back a field; Tab wraps around",
         {keys([](Display* d) {
             // Trace: x goes into field 0 and y into field 1. Shift+Tab goes back to field 0,
             // which adds z. Two Tabs go to field 1 and then wrap to field 0, where Q gives xzQ.
             // Keypad Enter answers like Return.
             type_ascii(d, "x");
             tap(d, XK_Tab);
             type_ascii(d, "y");
             tap(d, XK_Tab, true);
             type_ascii(d, "z");
             tap(d, XK_Tab);
             tap(d, XK_Tab);
             type_ascii(d, "Q");
             tap(d, XK_KP_Enter);
         })},
         0,
         {"xzQ", "y"}},
        {"Backspace takes back one character; control keys type nothing",
         {keys([](Display* d) {
             // abc less two characters leaves a. The b tapped with tap's last flag set types
             // nothing. Z makes aZ, and a backspace in the empty second field leaves it empty.
             type_ascii(d, "abc");
             tap(d, XK_BackSpace);
             tap(d, XK_BackSpace);
             tap(d, XK_b, false, true);
             type_ascii(d, "Z");
             tap(d, XK_Tab);
             tap(d, XK_BackSpace);
             tap(d, XK_Return);
         })},
         0,
         {"aZ", ""}},
        {"Escape answers the last button",
         {keys([](Display* d) {
             // Escape does not clear the fields: values still hold abc, while the answer is the
             // last button.
             type_ascii(d, "abc");
             tap(d, XK_Escape);
         })},
         1,
         {"abc", ""}},
        {"a close request answers the last button",
         {[](Display* d, Display*, const Shown& s) { send_close_request(d, s.window); }},
         1,
         {"", ""}},
        {"a click answers the button clicked",
         {[](Display* d, Display*, const Shown& s) { click_at(d, s, s.buttons[1]); }},
         1,
         {"", ""}},
        {"a press let go elsewhere is no click; a click in a box moves there",
         {[](Display* d, Display*, const Shown& s) {
              // The press on button 1 is let go over button 0, so neither button answers and the
              // dialog keeps waiting. The click in field 1's box moves the focus there, so p lands
              // in the second field. The second step's Return then answers button 0.
              pointer_to(d, s, s.buttons[1]);
              left_button(d, true);
              pointer_to(d, s, s.buttons[0]);
              left_button(d, false);
              click_at(d, s, s.fields[1]);
              type_ascii(d, "p");
          },
          [](Display* d, Display*, const Shown&) { tap(d, XK_Return); }},
         0,
         {"", "p"}},
        {"destroyed by another program: a close",
         {[](Display*, Display* o, const Shown& s) { XDestroyWindow(o, s.window); }},
         1,
         {"", ""}},
    };
    // All the cases share one fixture, so a single driver runs one dialog after another.
    for (const auto& c : cases) {
        const DialogResult result = run(sign_in_dialog(), c.steps);
        EXPECT_EQ(result.button, c.button) << c.name;
        EXPECT_EQ(result.values, c.values) << c.name;
    }
}

// A full field refuses what is typed beyond it and says so; it never cuts
// the answer short, and taking a character back makes room again.
TEST_F(X11Dialog, AFullFieldRefusesMoreAndSaysSo) {
    // The field takes all of these bytes. The b typed after them is refused, the backspace drops
    // one a, and c fills that room again. So the answer is one a short of full, followed by c.
    const std::string full(platform::kMaxFieldBytes, 'a');
    std::vector<std::string> notices;
    // Records the notice shown at each wait, so notices[i] is what the dialog showed before step i
    // acted.
    const auto seen = [&](const Shown& s) { notices.push_back(s.notice); };
    const DialogResult result = run(sign_in_dialog(), {[&](Display* d, Display*, const Shown& s) {
                                                           seen(s);
                                                           tap(d, XK_Tab);
                                                           type_ascii(d, full);
                                                       },
                                                       [&](Display* d, Display*, const Shown& s) {
                                                           seen(s);
                                                           type_ascii(d, "b");
                                                       },
                                                       [&](Display* d, Display*, const Shown& s) {
                                                           seen(s);
                                                           tap(d, XK_BackSpace);
                                                       },
                                                       [&](Display* d, Display*, const Shown& s) {
                                                           seen(s);
                                                           type_ascii(d, "c");
                                                           tap(d, XK_Return);
                                                       }});
    EXPECT_EQ(result.button, 0);
    EXPECT_EQ(result.values[1], full.substr(1) + "c");
    // The notice shows only at the third wait, after the refused b, and is gone at the fourth,
    // once a backspace has made room.
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[0], "");
    EXPECT_EQ(notices[1], "");
    EXPECT_EQ(notices[2], "Too long: a field takes at most 511 bytes.");
    EXPECT_EQ(notices[3], "");
}

TEST_F(X11Dialog, TypesTurkishLetters) {
    // Keys of their own for the letters, on key codes the server leaves free.
    const KeySym letters[][2] = {{XK_ccedilla, XK_Ccedilla},     {XK_gbreve, XK_Gbreve},
                                 {XK_idotless, XK_Iabovedot},    {XK_scedilla, XK_Scedilla},
                                 {XK_odiaeresis, XK_Odiaeresis}, {XK_udiaeresis, XK_Udiaeresis}};
    std::vector<unsigned> codes;
    const Step map_and_type = [&](Display* d, Display*, const Shown&) {
        int first = 0;
        int last = 0;
        XDisplayKeycodes(d, &first, &last);
        int per_code = 0;
        KeySym* map =
            XGetKeyboardMapping(d, static_cast<KeyCode>(first), last - first + 1, &per_code);
        // Walks the key codes from the highest down and takes only codes with no keysym at all, so
        // the change alters no key that other input relies on. Each taken code gets one lower and
        // upper keysym pair: two keysyms per code, one code per call.
        for (int code = last; code >= first && codes.size() < std::size(letters); --code) {
            const KeySym* syms = map + (code - first) * per_code;
            if (std::all_of(syms, syms + per_code, [](KeySym s) { return s == NoSymbol; })) {
                KeySym pair[2] = {letters[codes.size()][0], letters[codes.size()][1]};
                XChangeKeyboardMapping(d, code, 2, pair, 1);
                codes.push_back(static_cast<unsigned>(code));
            }
        }
        XFree(map);
        // An assertion in a lambda returns only from the lambda. With too few free codes, the step
        // ends without a Return and run escapes the dialog at its next wait.
        ASSERT_EQ(codes.size(), std::size(letters));
        // The server must have the new mapping before keys are faked on these codes.
        XSync(d, False);
        // ç ğ ı İ ş ö ü Ş, then one back.
        for (const auto& [index, shift] : std::vector<std::pair<int, bool>>{{0, false},
                                                                            {1, false},
                                                                            {2, false},
                                                                            {2, true},
                                                                            {3, false},
                                                                            {4, false},
                                                                            {5, false},
                                                                            {3, true}}) {
            test::tap_keycode(d, codes[static_cast<std::size_t>(index)], shift);
        }
        // The last letter is two bytes in UTF-8, and one backspace removes both of them, not a
        // single byte.
        tap(d, XK_BackSpace);
        tap(d, XK_Return);
    };
    const DialogResult result = run(sign_in_dialog(), {map_and_type});
    EXPECT_EQ(result.button, 0);
    EXPECT_EQ(result.values, (std::vector<std::string>{"çğıİşöü", ""}));
}

TEST_F(X11Dialog, MaskedFieldsNeverShowTheirText) {
    // The same keys into both fields of two dialogs: the masked box looks the
    // same whatever was typed, the plain one does not.
    std::vector<test::Snapshot> shots;
    // Returns the two steps for one dialog. The first types the same text into both fields, and
    // the second takes a snapshot at the next wait and answers with Return.
    const auto typed_then_seen = [&](const char* text) {
        return std::vector<Step>{
            [text](Display* d, Display*, const Shown&) {
                type_ascii(d, text);
                tap(d, XK_Tab);
                type_ascii(d, text);
                tap(d, XK_Tab);  // the focus, and its caret, back in the plain field
            },
            [&](Display* d, Display*, const Shown& s) {
                shots.push_back(test::snapshot(d, s.window));
                shots.back().keep_if_asked("password-dialog");
                tap(d, XK_Return);
            }};
    };
    DialogSpec spec = sign_in_dialog();
    // The two texts differ but have the same length, so a field that shows only the length draws
    // the same pixels for both.
    const DialogResult first = run(spec, typed_then_seen("abcdef"));
    const DialogResult second = run(spec, typed_then_seen("zyxwvu"));
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(first.values[1], "abcdef");
    EXPECT_EQ(second.values[1], "zyxwvu");

    std::vector<XRectangle> boxes;
    // A third dialog, escaped at once, only to learn where the two field boxes lie.
    driver.set_idle_hook([&](const Shown& s) {
        boxes = s.fields;
        tap(display.get(), XK_Escape);
    });
    driver.run_modal(spec);
    ASSERT_EQ(boxes.size(), 2u);
    // Compares the area of r in the first and second snapshots.
    const auto same = [&](const XRectangle& r) {
        return shots[0].same_area(shots[1], r.x, r.y, r.width, r.height);
    };
    EXPECT_FALSE(same(boxes[0])) << "the plain field shows its text";
    EXPECT_TRUE(same(boxes[1])) << "the masked field shows only its length";
}

TEST_F(X11Dialog, TheStopIconShowsOnlyWhenAsked) {
    // Counts the pixels whose red is above 150 while green and blue are both below 80.
    const auto reddish_pixels = [](const test::Snapshot& shot) {
        int count = 0;
        for (const Rgb& p : shot.pixels) {
            count += p.r > 150 && p.g < 80 && p.b < 80 ? 1 : 0;
        }
        return count;
    };
    // The same box with and without the critical icon. With it, more than 300 such pixels must
    // show. Without it there must be none, so nothing else in the box is drawn that red.
    for (const DialogIcon icon : {DialogIcon::critical, DialogIcon::none}) {
        DialogSpec spec = fatal_error_box();
        spec.icon = icon;
        test::Snapshot shot;
        run(spec, {[&](Display* d, Display*, const Shown& s) {
                shot = test::snapshot(d, s.window);
                if (icon == DialogIcon::critical) shot.keep_if_asked("fatal-error-box");
                tap(d, XK_Return);
            }});
        if (icon == DialogIcon::critical) {
            EXPECT_GT(reddish_pixels(shot), 300);
        } else {
            EXPECT_EQ(reddish_pixels(shot), 0);
        }
    }
}

TEST_F(X11Dialog, BelongsToItsOwnerAndLeavesTheRestAlone) {
    Display* d = display.get();
    // At (300,200) with size 400x300, the owner's centre is at (500,350), as the owned case
    // expects.
    const Window owner = display.create_window(300, 200, 400, 300, Rgb{0, 0, 0});
    // Created and destroyed at once, so its id no longer names a window.
    const Window gone = display.create_window(0, 0, 10, 10, Rgb{0, 0, 0});
    XDestroyWindow(d, gone);
    XSync(d, False);
    struct Case {
        const char* name;
        HWND owner;
        Window transient_for;
        int centre_x, centre_y;
    };
    const int screen_width = DisplayWidth(d, DefaultScreen(d));
    const int screen_height = DisplayHeight(d, DefaultScreen(d));
    // An owner that is gone gets no transient-for hint, and its dialog is centred on the screen
    // like an ownerless one.
    const Case cases[] = {
        {"owned", static_cast<HWND>(owner), owner, 500, 350},
        {"no owner", 0, None, screen_width / 2, screen_height / 2},
        {"an owner that is gone", static_cast<HWND>(gone), None, screen_width / 2,
         screen_height / 2},
    };
    for (const auto& c : cases) {
        // The focus starts on the owner in every round, so that the test can check it comes back
        // once the dialog closes.
        XSetInputFocus(d, owner, RevertToParent, CurrentTime);
        // An event for another window, waiting in the queue before the dialog runs.
        XEvent note{};
        note.xclient.type = ClientMessage;
        note.xclient.window = owner;
        note.xclient.message_type = XInternAtom(d, "VELMARIN_TEST_NOTE", False);
        note.xclient.format = 32;
        XSendEvent(d, owner, False, NoEventMask, &note);
        XSync(d, False);

        DialogSpec spec = fatal_error_box();
        spec.title = "Parola Değiştir";
        spec.owner = c.owner;
        Window dialog = None;
        run(spec, {[&](Display* dd, Display*, const Shown& s) {
                dialog = s.window;
                EXPECT_EQ(utf8_property(dd, s.window, "_NET_WM_NAME"), spec.title) << c.name;
                EXPECT_EQ(wm_name(dd, s.window), spec.title) << c.name;
                Window transient_for = None;
                XGetTransientForHint(dd, s.window, &transient_for);
                EXPECT_EQ(transient_for, c.transient_for) << c.name;
                Window focus = None;
                int revert = 0;
                XGetInputFocus(dd, &focus, &revert);
                EXPECT_EQ(focus, s.window) << c.name;
                XWindowAttributes attributes{};
                XGetWindowAttributes(dd, s.window, &attributes);
                Window child = None;
                int x = 0;
                int y = 0;
                // Gives the root position of the dialog's top-left corner. Adding half its size
                // gives its centre, which may be 1 off when a size is odd.
                XTranslateCoordinates(dd, s.window, DefaultRootWindow(dd), 0, 0, &x, &y, &child);
                EXPECT_NEAR(x + attributes.width / 2, c.centre_x, 1) << c.name;
                EXPECT_NEAR(y + attributes.height / 2, c.centre_y, 1) << c.name;
                tap(dd, XK_Escape);
            }});

        // By the time run_modal returns, the dialog's window must already be destroyed.
        EXPECT_FALSE(window_exists(d, dialog)) << c.name;
        XEvent event;
        // The note sent before the dialog ran must still be queued for the owner.
        EXPECT_TRUE(XCheckTypedWindowEvent(d, owner, ClientMessage, &event))
            << c.name << ": the other window's event was taken";
        // No event for the dialog's window may be left in this connection's queue after it closes.
        EXPECT_FALSE(XCheckIfEvent(d, &event, event_of, reinterpret_cast<XPointer>(&dialog)))
            << c.name << ": an event of the dialog was left behind";
        Window focus = None;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        EXPECT_EQ(focus, owner) << c.name << ": the focus did not come back";
    }
}

// A termination signal closes a waiting dialog as a close request does, and
// stays pending: the dialogs that follow close without showing, and the
// program's loop still finds the request. One signal per test program: the
// handler is spent by it.
TEST_F(X11Dialog, ATerminationSignalClosesItAndStaysPendingForTheProgramsLoop) {
    // Restores the default action first, so that the check below shows whether
    // catch_termination_signals put a handler in place.
    std::signal(SIGTERM, SIG_DFL);
    platform::catch_termination_signals();
    // A second run in this program (--gtest_repeat) finds the handler spent:
    // a failure then, rather than a raise that ends the test program.
    struct sigaction now {};
    // Passing a null new action only reads the current one.
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    ASSERT_NE(now.sa_handler, SIG_DFL) << "the handler is spent: one signal per test program";
    ASSERT_FALSE(platform::termination_requested());

    Window closed_window = None;
    // The signal is raised while the dialog waits for input, and it answers as a close request
    // does.
    const DialogResult closed = run(sign_in_dialog(), {[&](Display*, Display*, const Shown& s) {
                                        closed_window = s.window;
                                        std::raise(SIGTERM);
                                    }});
    EXPECT_EQ(closed.button, 1) << "the last button, as a close request answers";
    EXPECT_FALSE(window_exists(display.get(), closed_window));

    // With the request pending, these dialogs must return without waiting, so any call of the hook
    // is a failure.
    driver.set_idle_hook([](const Shown&) { ADD_FAILURE() << "a dialog showed"; });
    for (const DialogSpec& spec : {sign_in_dialog(), fatal_error_box()}) {
        const DialogResult next = driver.run_modal(spec);
        // A close answers the last button with one empty string per field. For the fatal error box
        // that is button 0 and an empty list.
        EXPECT_EQ(next.button, static_cast<int>(spec.buttons.size()) - 1) << spec.title;
        EXPECT_EQ(next.values, std::vector<std::string>(spec.fields.size())) << spec.title;
    }
    driver.set_idle_hook(nullptr);

    // take_termination_request reports the pending request and clears it, so termination_requested
    // reads false afterwards.
    EXPECT_TRUE(platform::take_termination_request()) << "the request waits for the loop";
    EXPECT_FALSE(platform::termination_requested());
}

}  // namespace
}  // namespace velmarin
