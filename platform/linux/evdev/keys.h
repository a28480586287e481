// The native virtual key codes as Linux input key codes (KEY_*, the codes
// of evdev, uinput and Wayland's keyboard protocols; X keycodes are these
// plus 8), the modifier convention on those codes, and the fixed US keymap
// the virtual keyboard posts with. Plain values: no X, no Wayland.
// docs/linux.md ("Input on Wayland").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace lnx::evdev {

// One key: the native code, its Linux key code, and the keysyms the US
// layout puts on it (unshifted, shifted; the second may be empty), by
// their XKB names.
struct KeyRow {
  CGKeyCode vk;
  uint16_t code;
  const char* sym;
  const char* shiftedSym;
};
const std::vector<KeyRow>& keyRows();

// The Linux key code of a native code, or nothing for a key the table
// does not know.
std::optional<uint16_t> codeOfNative(CGKeyCode vk);

// The native code of a Linux key code; keys the table does not know get
// 0x100 + their X keycode (the code + 8), as on X11.
int64_t nativeOfCode(uint16_t code);

// The modifier convention (as on X11): Control is Command, Super
// (KEY_LEFTMETA) is Control, Alt is Option, Shift is Shift; Caps Lock is
// the Caps Lock flag. 0 for any other key.
CGEventFlags flagOfCode(uint16_t code);

// The key pressed to post one of the four modifier flags (the left one).
uint16_t modifierCodeOf(CGEventFlags flag);

// The XKB modifier mask of the real modifier a flag stands for in the
// keymap below (Control, Mod4, Mod1, Shift; Lock for Caps Lock).
uint32_t xkbMaskOfFlags(CGEventFlags flags);

// The keymap the virtual keyboard is given, in XKB's text format: every key
// of the table with its US keysyms, the modifiers by the convention. Fixed
// rather than the seat's: the allow-listed names are characters of the US
// layout ("/" must post "/"), and a headless seat has no keymap to copy.
const std::string& usKeymap();

}  // namespace lnx::evdev
