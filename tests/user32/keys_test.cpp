// X keysyms to virtual-key codes, without a display.
#include <gtest/gtest.h>

// After GoogleTest: Xlib's macros (None, ...) clash with its names.
#include <X11/X.h>
#include <X11/keysym.h>

#include "velmarin/platform/user32.h"
#include "velmarin/x11/keys.h"

namespace {

using velmarin::x11::KeySymbols;
using velmarin::x11::virtual_key_from_keysym;
using velmarin::x11::virtual_key_of;

// virtual_key_from_keysym looks at one keysym alone, with no Num Lock or Shift state. It returns a
// code and an extended flag.
TEST(KeyTranslation, EveryKeyTheViewerReadsHasItsWindowsCode) {
    struct Case {
        const char* name;
        unsigned long keysym;
        int code;
        bool extended;
    };
    // The keypad's navigation keysyms give the same codes as the dedicated keys but with extended
    // false, which is what tells the two apart. Lower and upper case letters both give the
    // uppercase letter code. A letter outside ASCII gives VK_UNKNOWN, and NoSymbol gives 0.
    const Case cases[] = {
        {"F1", XK_F1, VK_F1, false},
        {"F2", XK_F2, VK_F2, false},
        {"F8", XK_F8, VK_F8, false},
        {"F10", XK_F10, VK_F10, false},
        {"F12", XK_F12, VK_F12, false},
        {"Esc", XK_Escape, VK_ESCAPE, false},
        {"Left", XK_Left, VK_LEFT, true},
        {"Up", XK_Up, VK_UP, true},
        {"Right", XK_Right, VK_RIGHT, true},
        {"Down", XK_Down, VK_DOWN, true},
        {"Home", XK_Home, VK_HOME, true},
        {"End", XK_End, VK_END, true},
        {"Page Up", XK_Prior, VK_PRIOR, true},
        {"Page Down", XK_Next, VK_NEXT, true},
        {"keypad Page Up, Num Lock off", XK_KP_Prior, VK_PRIOR, false},
        {"keypad Left, Num Lock off", XK_KP_Left, VK_LEFT, false},
        {"keypad 7", XK_KP_7, VK_NUMPAD0 + 7, false},
        {"a", XK_a, 'A', false},
        {"z", XK_z, 'Z', false},
        {"Q (shifted keysym)", XK_Q, 'Q', false},
        {"0", XK_0, '0', false},
        {"9", XK_9, '9', false},
        {"left Shift", XK_Shift_L, VK_SHIFT, false},
        {"right Shift", XK_Shift_R, VK_SHIFT, false},
        {"left Ctrl", XK_Control_L, VK_CONTROL, false},
        {"left Alt", XK_Alt_L, VK_MENU, false},
        {"AltGr", XK_ISO_Level3_Shift, VK_MENU, true},
        {"comma", XK_comma, VK_OEM_COMMA, false},
        {"a letter outside ASCII", XK_udiaeresis, VK_UNKNOWN, false},
        {"no symbol", NoSymbol, 0, false},
    };
    // EXPECT and the streamed name let the loop go on past a failure, and each failure names its
    // case.
    for (const auto& c : cases) {
        auto vk = virtual_key_from_keysym(c.keysym);
        EXPECT_EQ(vk.code, c.code) << c.name;
        EXPECT_EQ(vk.extended, c.extended) << c.name;
    }
}

// virtual_key_of picks one of a key's two keysyms using the Num Lock and Shift state. For keypad
// keys the digit is chosen only when Num Lock is on and Shift is up; in the other three states the
// navigation code comes back, e.g. keypad 8 gives VK_UP.
TEST(KeyTranslation, KeypadDigitsNeedNumLockOnAndShiftUp) {
    struct Case {
        const char* name;
        KeySymbols key;
        bool num_lock;
        bool shift;
        int code;
    };
    // Each keypad key lists its navigation keysym first and its digit keysym second.
    const KeySymbols keypad_8{XK_KP_Up, XK_KP_8};
    const KeySymbols keypad_0{XK_KP_Insert, XK_KP_0};
    const KeySymbols keypad_3{XK_KP_Next, XK_KP_3};
    const KeySymbols keypad_point{XK_KP_Delete, XK_KP_Decimal};
    // Keys with the same keysym in both places, such as plus and Enter, give one code in every
    // state. On the digit row and on letters Shift leaves the code alone: the 8 key stays '8', not
    // the asterisk.
    const Case cases[] = {
        {"keypad 8, Num Lock on", keypad_8, true, false, VK_NUMPAD0 + 8},
        {"keypad 8, Num Lock off", keypad_8, false, false, VK_UP},
        {"keypad 8, Num Lock on, Shift", keypad_8, true, true, VK_UP},
        {"keypad 8, Num Lock off, Shift", keypad_8, false, true, VK_UP},
        {"keypad 0, Num Lock on", keypad_0, true, false, VK_NUMPAD0},
        {"keypad 0, Num Lock off", keypad_0, false, false, VK_INSERT},
        {"keypad 3, Num Lock on", keypad_3, true, false, VK_NUMPAD0 + 3},
        {"keypad 3, Num Lock off", keypad_3, false, false, VK_NEXT},
        {"keypad point, Num Lock on", keypad_point, true, false, VK_DECIMAL},
        {"keypad point, Num Lock off", keypad_point, false, false, VK_DELETE},
        {"keypad plus, either way", {XK_KP_Add, XK_KP_Add}, true, false, VK_ADD},
        {"keypad Enter, either way", {XK_KP_Enter, XK_KP_Enter}, false, false, VK_RETURN},
        {"Up arrow, Num Lock on", {XK_Up, NoSymbol}, true, false, VK_UP},
        {"digit 8 row, Shift", {XK_8, XK_asterisk}, true, true, '8'},
        {"letter, Shift", {XK_a, XK_A}, false, true, 'A'},
    };
    // Only the code is compared here; the extended flag was covered by the test above.
    for (const auto& c : cases)
        EXPECT_EQ(virtual_key_of(c.key, c.num_lock, c.shift).code, c.code) << c.name;
}

}  // namespace
