#include "platform/keysyms.h"

#include "platform/types.h"

namespace lumivale {

namespace {
// The keysym numbers of the X keyboard model (its keysymdef list).
constexpr uint32_t KsLowerA = 0x61, KsLowerZ = 0x7a, KsUpperA = 0x41, KsUpperZ = 0x5a;
constexpr uint32_t Ks0 = 0x30, Ks9 = 0x39, KsKeypad0 = 0xffb0, KsKeypad9 = 0xffb9;
constexpr uint32_t KsF1 = 0xffbe, KsF24 = 0xffd5;
} // namespace

uint32_t KeyCodeOfKeysym(uint32_t k) {
  if (k >= KsLowerA && k <= KsLowerZ) return uint32_t('A' + (k - KsLowerA));
  if (k >= KsUpperA && k <= KsUpperZ) return uint32_t('A' + (k - KsUpperA));
  if (k >= Ks0 && k <= Ks9) return uint32_t('0' + (k - Ks0));
  if (k >= KsKeypad0 && k <= KsKeypad9) return uint32_t(96 + (k - KsKeypad0));
  if (k >= KsF1 && k <= KsF24) return uint32_t(112 + (k - KsF1));
  switch (k) {
  case 0xff0d: // Return
  case 0xff8d: // KP_Enter
    return VK_RETURN;
  case 0xff1b: // Escape
    return VK_ESCAPE;
  case 0xff08: // BackSpace
    return VK_BACK;
  case 0xff09: // Tab
  case 0xfe20: // ISO_Left_Tab
    return VK_TAB;
  case 0x20: // space
    return VK_SPACE;
  case 0xff51: // Left
  case 0xff96: // KP_Left
    return VK_LEFT;
  case 0xff52: // Up
  case 0xff97: // KP_Up
    return VK_UP;
  case 0xff53: // Right
  case 0xff98: // KP_Right
    return VK_RIGHT;
  case 0xff54: // Down
  case 0xff99: // KP_Down
    return VK_DOWN;
  case 0xffe1: // Shift_L
  case 0xffe2: // Shift_R
    return VK_SHIFT;
  case 0xffe3: // Control_L
  case 0xffe4: // Control_R
    return 17;
  case 0xffe9: // Alt_L
  case 0xffea: // Alt_R
  case 0xffe7: // Meta_L
  case 0xffe8: // Meta_R
    return 18;
  case 0xff13: // Pause
    return 19;
  case 0xffe5: // Caps_Lock
    return 20;
  case 0xff55: // Prior
  case 0xff9a: // KP_Prior
    return VK_PRIOR;
  case 0xff56: // Next
  case 0xff9b: // KP_Next
    return VK_NEXT;
  case 0xff57: // End
    return 35;
  case 0xff50: // Home
    return 36;
  case 0xff63: // Insert
    return 45;
  case 0xffff: // Delete
    return 46;
  default:
    return 0xFC;
  }
}

} // namespace lumivale
