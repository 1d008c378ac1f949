// The translation of X keysyms to Windows virtual-key codes.
#pragma once

namespace velmarin::x11 {

struct VirtualKey {
    int code = 0;           // 0: the keysym is no key (NoSymbol)
    bool extended = false;  // a key of the extended block (arrows, Home, End, ...)
};

// keysym: the key's symbol without modifiers (level 0 of group 0). A key
// without a code of its own gives VK_UNKNOWN.
VirtualKey virtual_key_from_keysym(unsigned long keysym);

// A key as the keyboard map gives it: its symbol without modifiers and its
// symbol with Shift (levels 0 and 1 of group 0).
struct KeySymbols {
    unsigned long plain = 0;
    unsigned long shifted = 0;
};

// A pressed or released key. A keypad key with a digit on it gives the digit
// (VK_NUMPAD0 ... VK_NUMPAD9, VK_DECIMAL) while Num Lock is on and Shift is
// up, and its navigation key otherwise, as Windows does; every other key
// gives the code of its plain symbol, whatever the modifiers.
VirtualKey virtual_key_of(KeySymbols key, bool num_lock, bool shift);

}  // namespace velmarin::x11
