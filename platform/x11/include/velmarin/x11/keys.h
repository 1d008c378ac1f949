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

}  // namespace velmarin::x11
