// Keys as the desktops of the X keyboard model name them (X11 and Wayland
// both report keysyms: X11 through its server, Wayland through the
// keyboard's xkb keymap), turned into the program's key codes.
#pragma once

#include <cstdint>

namespace lumivale {

// The key code (the wParam of WM_KEYDOWN) of a keysym: letters as their
// upper-case ASCII code, digits, the keypad's digits, function keys and the
// named keys the program knows; every other key 0xFC, so that any key still
// reaches the program under a code no named key uses.
uint32_t KeyCodeOfKeysym(uint32_t keysym);

} // namespace lumivale
