// X keysyms to Windows virtual-key codes. Pure: no display needed.
#include <X11/X.h>
#include <X11/keysym.h>

#include <array>

#include "velmarin/platform/user32.h"
#include "velmarin/x11/keys.h"

namespace velmarin::x11 {
namespace {

// One row of the table: an X keysym, the virtual-key code it gives, and whether the key is
// reported as extended, which is what tells apart keys sharing a code, such as Return and the
// keypad's Enter.
struct Entry {
    unsigned long keysym;
    int code;
    bool extended;
};

// Searched front to back, each keysym listed once. Letters, digits, keypad digits and F1 to F24
// are absent because ranges catch them first. Several keysyms share a code, such as the left and
// right modifiers, and the grey navigation keys are extended while their keypad twins are not.
constexpr std::array keys = {
    Entry{XK_BackSpace, VK_BACK, false},
    Entry{XK_Tab, VK_TAB, false},
    Entry{XK_ISO_Left_Tab, VK_TAB, false},
    Entry{XK_Return, VK_RETURN, false},
    Entry{XK_KP_Enter, VK_RETURN, true},
    Entry{XK_Pause, VK_PAUSE, false},
    Entry{XK_Caps_Lock, VK_CAPITAL, false},
    Entry{XK_Escape, VK_ESCAPE, false},
    Entry{XK_space, VK_SPACE, false},
    Entry{XK_Prior, VK_PRIOR, true},
    Entry{XK_Next, VK_NEXT, true},
    Entry{XK_End, VK_END, true},
    Entry{XK_Home, VK_HOME, true},
    Entry{XK_Left, VK_LEFT, true},
    Entry{XK_Up, VK_UP, true},
    Entry{XK_Right, VK_RIGHT, true},
    Entry{XK_Down, VK_DOWN, true},
    Entry{XK_Print, VK_SNAPSHOT, true},
    Entry{XK_Insert, VK_INSERT, true},
    Entry{XK_Delete, VK_DELETE, true},
    // The keypad's own keys with Num Lock off.
    Entry{XK_KP_Prior, VK_PRIOR, false},
    Entry{XK_KP_Next, VK_NEXT, false},
    Entry{XK_KP_End, VK_END, false},
    Entry{XK_KP_Home, VK_HOME, false},
    Entry{XK_KP_Left, VK_LEFT, false},
    Entry{XK_KP_Up, VK_UP, false},
    Entry{XK_KP_Right, VK_RIGHT, false},
    Entry{XK_KP_Down, VK_DOWN, false},
    Entry{XK_KP_Insert, VK_INSERT, false},
    Entry{XK_KP_Delete, VK_DELETE, false},
    Entry{XK_KP_Multiply, VK_MULTIPLY, false},
    Entry{XK_KP_Add, VK_ADD, false},
    Entry{XK_KP_Subtract, VK_SUBTRACT, false},
    Entry{XK_KP_Decimal, VK_DECIMAL, false},
    Entry{XK_KP_Divide, VK_DIVIDE, true},
    Entry{XK_Shift_L, VK_SHIFT, false},
    Entry{XK_Shift_R, VK_SHIFT, false},
    Entry{XK_Control_L, VK_CONTROL, false},
    Entry{XK_Control_R, VK_CONTROL, true},
    Entry{XK_Alt_L, VK_MENU, false},
    Entry{XK_Alt_R, VK_MENU, true},
    Entry{XK_Meta_L, VK_MENU, false},
    Entry{XK_Meta_R, VK_MENU, true},
    Entry{XK_ISO_Level3_Shift, VK_MENU, true},  // AltGr
    Entry{XK_Super_L, VK_LWIN, true},
    Entry{XK_Super_R, VK_RWIN, true},
    Entry{XK_Menu, VK_APPS, true},
    Entry{XK_Num_Lock, VK_NUMLOCK, true},
    Entry{XK_Scroll_Lock, VK_SCROLL, false},
    Entry{XK_semicolon, VK_OEM_1, false},
    Entry{XK_equal, VK_OEM_PLUS, false},
    Entry{XK_comma, VK_OEM_COMMA, false},
    Entry{XK_minus, VK_OEM_MINUS, false},
    Entry{XK_period, VK_OEM_PERIOD, false},
    Entry{XK_slash, VK_OEM_2, false},
    Entry{XK_grave, VK_OEM_3, false},
    Entry{XK_bracketleft, VK_OEM_4, false},
    Entry{XK_backslash, VK_OEM_5, false},
    Entry{XK_bracketright, VK_OEM_6, false},
    Entry{XK_apostrophe, VK_OEM_7, false},
    Entry{XK_less, VK_OEM_102, false},
};

// True for the keypad's block of keysyms, KP_Space to KP_Equal, which holds both its navigation
// keysyms and KP_0 to KP_9.
bool on_keypad(unsigned long keysym) {
    return keysym >= XK_KP_Space && keysym <= XK_KP_Equal;
}

}  // namespace

// Lower-case letters give the upper-case code, so XK_c gives 'C'; upper-case letters and digits
// keep their keysym, which equals the code. Keypad digits and function keys count from VK_NUMPAD0
// and VK_F1, so XK_KP_7 gives VK_NUMPAD0 + 7. Anything else not in the table gives VK_UNKNOWN, not
// extended.
VirtualKey virtual_key_from_keysym(unsigned long keysym) {
    if (keysym == NoSymbol) return {};
    if (keysym >= XK_a && keysym <= XK_z) return {static_cast<int>('A' + (keysym - XK_a)), false};
    if (keysym >= XK_A && keysym <= XK_Z) return {static_cast<int>(keysym), false};
    if (keysym >= XK_0 && keysym <= XK_9) return {static_cast<int>(keysym), false};
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return {static_cast<int>(VK_NUMPAD0 + (keysym - XK_KP_0)), false};
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return {static_cast<int>(VK_F1 + (keysym - XK_F1)), false};
    for (const auto& e : keys)
        if (e.keysym == keysym) return {e.code, e.extended};
    return {VK_UNKNOWN, false};
}

// Only a keypad key whose two keysyms both lie on the keypad and differ takes its shifted meaning,
// and only with Num Lock on and Shift up. Plain XK_KP_End with shifted XK_KP_1 gives VK_NUMPAD1,
// but VK_END, not extended, with Shift held. Every other key goes by its plain keysym.
VirtualKey virtual_key_of(KeySymbols key, bool num_lock, bool shift) {
    const bool keypad_with_two_meanings =
        on_keypad(key.plain) && on_keypad(key.shifted) && key.plain != key.shifted;
    if (keypad_with_two_meanings && num_lock && !shift) return virtual_key_from_keysym(key.shifted);
    return virtual_key_from_keysym(key.plain);
}

}  // namespace velmarin::x11
