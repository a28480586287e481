// The native virtual key codes and the X keys they stand for, in one table a
// reader can check against the native key layout: every key strokecaster may
// post, the modifier keys, and a few more that a watcher reports.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include "x11/input.h"

namespace lnx::x11 {

const std::vector<KeyName>& keyTable() {
  // {native code, unshifted US keysym, evdev keycode of that position}
  static const std::vector<KeyName> table = {
      // Letters: the native codes name US key positions.
      {0, XK_a, 38}, {1, XK_s, 39}, {2, XK_d, 40}, {3, XK_f, 41}, {4, XK_h, 43}, {5, XK_g, 42},
      {6, XK_z, 52}, {7, XK_x, 53}, {8, XK_c, 54}, {9, XK_v, 55}, {11, XK_b, 56}, {12, XK_q, 24},
      {13, XK_w, 25}, {14, XK_e, 26}, {15, XK_r, 27}, {16, XK_y, 29}, {17, XK_t, 28}, {31, XK_o, 32},
      {32, XK_u, 30}, {34, XK_i, 31}, {35, XK_p, 33}, {37, XK_l, 46}, {38, XK_j, 44}, {40, XK_k, 45},
      {45, XK_n, 57}, {46, XK_m, 58},
      // Digits of the main row.
      {18, XK_1, 10}, {19, XK_2, 11}, {20, XK_3, 12}, {21, XK_4, 13}, {23, XK_5, 14}, {22, XK_6, 15},
      {26, XK_7, 16}, {28, XK_8, 17}, {25, XK_9, 18}, {29, XK_0, 19},
      // Punctuation.
      {24, XK_equal, 21}, {27, XK_minus, 20}, {30, XK_bracketright, 35}, {33, XK_bracketleft, 34},
      {39, XK_apostrophe, 48}, {41, XK_semicolon, 47}, {42, XK_backslash, 51}, {43, XK_comma, 59},
      {44, XK_slash, 61}, {47, XK_period, 60}, {50, XK_grave, 49},
      // Return, Tab, Space, Escape; backspace (51) deletes backwards, forward
      // delete (117) is X's Delete.
      {36, XK_Return, 36}, {48, XK_Tab, 23}, {49, XK_space, 65}, {53, XK_Escape, 9},
      {51, XK_BackSpace, 22}, {117, XK_Delete, 119},
      // Navigation.
      {123, XK_Left, 113}, {124, XK_Right, 114}, {125, XK_Down, 116}, {126, XK_Up, 111},
      {116, XK_Prior, 112}, {121, XK_Next, 117}, {115, XK_Home, 110}, {119, XK_End, 115},
      // Function keys.
      {122, XK_F1, 67}, {120, XK_F2, 68}, {99, XK_F3, 69}, {118, XK_F4, 70}, {96, XK_F5, 71},
      {97, XK_F6, 72}, {98, XK_F7, 73}, {100, XK_F8, 74}, {101, XK_F9, 75}, {109, XK_F10, 76},
      {103, XK_F11, 95}, {111, XK_F12, 96},
      // Modifiers, by the convention: Control is Command, Super is Control,
      // Alt is Option.
      {55, XK_Control_L, 37}, {54, XK_Control_R, 105}, {59, XK_Super_L, 133}, {62, XK_Super_R, 134},
      {58, XK_Alt_L, 64}, {61, XK_Alt_R, 108}, {56, XK_Shift_L, 50}, {60, XK_Shift_R, 62},
      {57, XK_Caps_Lock, 66},
      // Others a watcher may see: keypad Enter, Insert (the native Help key).
      {76, XK_KP_Enter, 104}, {114, XK_Insert, 118},
  };
  return table;
}

KeyCode keycodeOf(Display* dpy, CGKeyCode vk) {
  for (const KeyName& k : keyTable()) {
    if (k.vk != vk) continue;
    if (KeyCode kc = XKeysymToKeycode(dpy, k.sym)) return kc;
    int lo = 0, hi = 0;
    XDisplayKeycodes(dpy, &lo, &hi);
    return k.position >= lo && k.position <= hi ? k.position : 0;
  }
  return 0;
}

int64_t nativeCodeOf(Display* dpy, KeyCode keycode) {
  KeySym sym = XkbKeycodeToKeysym(dpy, keycode, 0, 0);
  if (sym == XK_Meta_L) sym = XK_Alt_L;  // keymaps that put Meta on the Alt key
  if (sym == XK_Meta_R || sym == XK_ISO_Level3_Shift) sym = XK_Alt_R;
  for (const KeyName& k : keyTable())
    if (sym != NoSymbol && k.sym == sym) return k.vk;
  return 0x100 + keycode;
}

CGEventFlags flagOfModifier(KeySym sym) {
  switch (sym) {
    case XK_Control_L:
    case XK_Control_R: return kCGEventFlagMaskCommand;
    case XK_Super_L:
    case XK_Super_R: return kCGEventFlagMaskControl;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift: return kCGEventFlagMaskAlternate;
    case XK_Shift_L:
    case XK_Shift_R: return kCGEventFlagMaskShift;
    case XK_Caps_Lock: return kCapsLockFlag;
    default: return 0;
  }
}

KeySym modifierKeysymOf(CGEventFlags flag) {
  switch (flag) {
    case kCGEventFlagMaskCommand: return XK_Control_L;
    case kCGEventFlagMaskControl: return XK_Super_L;
    case kCGEventFlagMaskAlternate: return XK_Alt_L;
    case kCGEventFlagMaskShift: return XK_Shift_L;
    default: return NoSymbol;
  }
}

CGEventFlags flagsOfKeymap(Display* dpy, const char keys[32]) {
  CGEventFlags flags = 0;
  for (int kc = 8; kc < 256; ++kc)
    if ((keys[kc / 8] >> (kc % 8)) & 1)
      flags |= flagOfModifier(XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(kc), 0, 0));
  // Caps Lock is a lock: held or not, the flag follows the lock state.
  flags &= ~kCapsLockFlag;
  XkbStateRec state{};
  if (XkbGetState(dpy, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask))
    flags |= kCapsLockFlag;
  return flags;
}

}  // namespace lnx::x11
