// One posted stroke as the key events a device sends: the modifiers the
// flags ask for pressed in a fixed order (Command, Control, Option, Shift,
// each by the modifier convention on Linux key codes, evdev/keys.h), the
// key pressed and released, then the modifiers released in reverse. Plain
// values, for the ways of posting that send key by key (Mutter's remote
// desktop). docs/linux.md ("Input on Wayland").
#pragma once

#include <cstdint>
#include <vector>

#include "platform.h"

namespace lnx::evdev {

struct KeyStep {
  uint16_t code;  // a Linux key code
  bool pressed;
  bool operator==(const KeyStep&) const = default;
};

// Flags outside the four modifiers (Caps Lock, the device bits) press
// nothing; a modifier key with its own flag is pressed once, as the key
// (Mutter refuses a press of a key its device holds).
std::vector<KeyStep> strokeSteps(uint16_t code, CGEventFlags flags);

}  // namespace lnx::evdev
