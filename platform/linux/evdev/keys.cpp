#include "evdev/keys.h"

#include <linux/input-event-codes.h>

namespace lnx::evdev {

namespace {

constexpr CGEventFlags kCapsLock = 0x10000;

}  // namespace

const std::vector<KeyRow>& keyRows() {
  // The same key positions as x11/keys.cpp's table (its X keycodes are
  // these codes plus 8).
  static const std::vector<KeyRow> rows = {
      // Letters: the native codes name US key positions.
      {0, KEY_A, "a", "A"}, {1, KEY_S, "s", "S"}, {2, KEY_D, "d", "D"}, {3, KEY_F, "f", "F"},
      {4, KEY_H, "h", "H"}, {5, KEY_G, "g", "G"}, {6, KEY_Z, "z", "Z"}, {7, KEY_X, "x", "X"},
      {8, KEY_C, "c", "C"}, {9, KEY_V, "v", "V"}, {11, KEY_B, "b", "B"}, {12, KEY_Q, "q", "Q"},
      {13, KEY_W, "w", "W"}, {14, KEY_E, "e", "E"}, {15, KEY_R, "r", "R"}, {16, KEY_Y, "y", "Y"},
      {17, KEY_T, "t", "T"}, {31, KEY_O, "o", "O"}, {32, KEY_U, "u", "U"}, {34, KEY_I, "i", "I"},
      {35, KEY_P, "p", "P"}, {37, KEY_L, "l", "L"}, {38, KEY_J, "j", "J"}, {40, KEY_K, "k", "K"},
      {45, KEY_N, "n", "N"}, {46, KEY_M, "m", "M"},
      // Digits of the main row.
      {18, KEY_1, "1", "exclam"}, {19, KEY_2, "2", "at"}, {20, KEY_3, "3", "numbersign"},
      {21, KEY_4, "4", "dollar"}, {23, KEY_5, "5", "percent"}, {22, KEY_6, "6", "asciicircum"},
      {26, KEY_7, "7", "ampersand"}, {28, KEY_8, "8", "asterisk"}, {25, KEY_9, "9", "parenleft"},
      {29, KEY_0, "0", "parenright"},
      // Punctuation.
      {24, KEY_EQUAL, "equal", "plus"}, {27, KEY_MINUS, "minus", "underscore"},
      {30, KEY_RIGHTBRACE, "bracketright", "braceright"}, {33, KEY_LEFTBRACE, "bracketleft", "braceleft"},
      {39, KEY_APOSTROPHE, "apostrophe", "quotedbl"}, {41, KEY_SEMICOLON, "semicolon", "colon"},
      {42, KEY_BACKSLASH, "backslash", "bar"}, {43, KEY_COMMA, "comma", "less"},
      {44, KEY_SLASH, "slash", "question"}, {47, KEY_DOT, "period", "greater"},
      {50, KEY_GRAVE, "grave", "asciitilde"},
      // Return, Tab, Space, Escape, backspace (51), forward delete (117).
      {36, KEY_ENTER, "Return", ""}, {48, KEY_TAB, "Tab", "ISO_Left_Tab"}, {49, KEY_SPACE, "space", ""},
      {53, KEY_ESC, "Escape", ""}, {51, KEY_BACKSPACE, "BackSpace", ""}, {117, KEY_DELETE, "Delete", ""},
      // Navigation.
      {123, KEY_LEFT, "Left", ""}, {124, KEY_RIGHT, "Right", ""}, {125, KEY_DOWN, "Down", ""},
      {126, KEY_UP, "Up", ""}, {116, KEY_PAGEUP, "Prior", ""}, {121, KEY_PAGEDOWN, "Next", ""},
      {115, KEY_HOME, "Home", ""}, {119, KEY_END, "End", ""},
      // Function keys.
      {122, KEY_F1, "F1", ""}, {120, KEY_F2, "F2", ""}, {99, KEY_F3, "F3", ""}, {118, KEY_F4, "F4", ""},
      {96, KEY_F5, "F5", ""}, {97, KEY_F6, "F6", ""}, {98, KEY_F7, "F7", ""}, {100, KEY_F8, "F8", ""},
      {101, KEY_F9, "F9", ""}, {109, KEY_F10, "F10", ""}, {103, KEY_F11, "F11", ""}, {111, KEY_F12, "F12", ""},
      // Modifiers, by the convention.
      {55, KEY_LEFTCTRL, "Control_L", ""}, {54, KEY_RIGHTCTRL, "Control_R", ""},
      {59, KEY_LEFTMETA, "Super_L", ""}, {62, KEY_RIGHTMETA, "Super_R", ""},
      {58, KEY_LEFTALT, "Alt_L", ""}, {61, KEY_RIGHTALT, "Alt_R", ""},
      {56, KEY_LEFTSHIFT, "Shift_L", ""}, {60, KEY_RIGHTSHIFT, "Shift_R", ""},
      {57, KEY_CAPSLOCK, "Caps_Lock", ""},
      // Others a watcher may see: keypad Enter, Insert (the native Help key).
      {76, KEY_KPENTER, "KP_Enter", ""}, {114, KEY_INSERT, "Insert", ""},
  };
  return rows;
}

std::optional<uint16_t> codeOfNative(CGKeyCode vk) {
  for (const KeyRow& r : keyRows())
    if (r.vk == vk) return r.code;
  return std::nullopt;
}

int64_t nativeOfCode(uint16_t code) {
  for (const KeyRow& r : keyRows())
    if (r.code == code) return r.vk;
  return 0x100 + static_cast<int64_t>(code) + 8;
}

CGEventFlags flagOfCode(uint16_t code) {
  switch (code) {
    case KEY_LEFTCTRL:
    case KEY_RIGHTCTRL: return kCGEventFlagMaskCommand;
    case KEY_LEFTMETA:
    case KEY_RIGHTMETA: return kCGEventFlagMaskControl;
    case KEY_LEFTALT:
    case KEY_RIGHTALT: return kCGEventFlagMaskAlternate;
    case KEY_LEFTSHIFT:
    case KEY_RIGHTSHIFT: return kCGEventFlagMaskShift;
    case KEY_CAPSLOCK: return kCapsLock;
    default: return 0;
  }
}

uint16_t modifierCodeOf(CGEventFlags flag) {
  switch (flag) {
    case kCGEventFlagMaskCommand: return KEY_LEFTCTRL;
    case kCGEventFlagMaskControl: return KEY_LEFTMETA;
    case kCGEventFlagMaskAlternate: return KEY_LEFTALT;
    case kCGEventFlagMaskShift: return KEY_LEFTSHIFT;
    default: return 0;
  }
}

uint32_t xkbMaskOfFlags(CGEventFlags flags) {
  // XKB's real modifiers: Shift 0, Lock 1, Control 2, Mod1 3, Mod4 6.
  uint32_t mask = 0;
  if (flags & kCGEventFlagMaskShift) mask |= 1u << 0;
  if (flags & kCapsLock) mask |= 1u << 1;
  if (flags & kCGEventFlagMaskCommand) mask |= 1u << 2;
  if (flags & kCGEventFlagMaskAlternate) mask |= 1u << 3;
  if (flags & kCGEventFlagMaskControl) mask |= 1u << 6;
  return mask;
}

namespace {

std::string keyName(uint16_t code) { return "<K" + std::to_string(code + 8) + ">"; }

// The real modifier a modifier key sets, for the modifier map.
const char* realModifierOf(uint16_t code) {
  switch (flagOfCode(code)) {
    case kCGEventFlagMaskCommand: return "Control";
    case kCGEventFlagMaskControl: return "Mod4";
    case kCGEventFlagMaskAlternate: return "Mod1";
    case kCGEventFlagMaskShift: return "Shift";
    case kCapsLock: return "Lock";
    default: return nullptr;
  }
}

std::string buildKeymap() {
  std::string keycodes = "xkb_keycodes \"deskhand\" {\n  minimum = 8;\n  maximum = 255;\n";
  std::string symbols = "xkb_symbols \"deskhand\" {\n";
  std::string modmap;
  for (const KeyRow& r : keyRows()) {
    keycodes += "  " + keyName(r.code) + " = " + std::to_string(r.code + 8) + ";\n";
    bool letter = r.sym[0] && !r.sym[1] && r.sym[0] >= 'a' && r.sym[0] <= 'z';
    std::string type = !r.shiftedSym[0] ? "ONE_LEVEL" : letter ? "ALPHABETIC" : "TWO_LEVEL";
    symbols += "  key " + keyName(r.code) + " { type = \"" + type + "\", [ " + r.sym;
    if (r.shiftedSym[0]) symbols += std::string(", ") + r.shiftedSym;
    symbols += " ] };\n";
    if (const char* mod = realModifierOf(r.code))
      modmap += std::string("  modifier_map ") + mod + " { " + keyName(r.code) + " };\n";
  }
  keycodes += "};\n";
  symbols += modmap + "};\n";
  const std::string types =
      "xkb_types \"deskhand\" {\n"
      "  type \"ONE_LEVEL\" { modifiers = none; level_name[Level1] = \"Any\"; };\n"
      "  type \"TWO_LEVEL\" { modifiers = Shift; map[Shift] = Level2;\n"
      "    level_name[Level1] = \"Base\"; level_name[Level2] = \"Shift\"; };\n"
      "  type \"ALPHABETIC\" { modifiers = Shift+Lock; map[Shift] = Level2; map[Lock] = Level2;\n"
      "    level_name[Level1] = \"Base\"; level_name[Level2] = \"Caps\"; };\n"
      "};\n";
  // Modifier keys set their modifier while down; Caps Lock locks.
  const std::string compat =
      "xkb_compatibility \"deskhand\" {\n"
      "  interpret Caps_Lock { action = LockMods(modifiers = Lock); };\n"
      "  interpret Any + AnyOf(all) { action = SetMods(modifiers = modMapMods, clearLocks); };\n"
      "};\n";
  return "xkb_keymap {\n" + keycodes + types + compat + symbols + "};\n";
}

}  // namespace

const std::string& usKeymap() {
  static const std::string keymap = buildKeymap();
  return keymap;
}

}  // namespace lnx::evdev
