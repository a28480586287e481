// Linux input events (evdev) in native terms: key presses and releases,
// modifier changes with the flags held, buttons, motion and drags, the
// wheel. Plain values: the watcher (evdev/watch.cpp) reads the devices.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform.h"

namespace lnx::evdev {

// What every device adds to: the modifier keys and buttons down on any
// device, the Caps Lock state.
struct Shared {
  std::set<uint16_t> modifiersDown;
  std::set<uint16_t> buttonsDown;  // BTN_* codes
  bool capsLocked = false;
};

// What one device's current frame (up to its SYN_REPORT) has moved.
struct Frame {
  bool moved = false;
  bool scrolled = false;
};

struct Decoded {
  CGEventType type = kCGEventNull;
  CGEventFlags flags = 0;
  std::optional<int64_t> key;     // kCGKeyboardEventKeycode
  std::optional<int64_t> button;  // kCGMouseEventButtonNumber
};

// The name strokecaster's uinput device carries: this prefix and the
// posting process's id, so that a watcher can name the poster.
inline constexpr const char* kPostDeviceName = "deskhand-post ";

// The posting process a device's name says it belongs to (kPostDeviceName
// and a positive decimal pid, nothing else), or nothing.
std::optional<int64_t> posterOfName(const std::string& name);

// The flags of the modifiers down and the lock.
CGEventFlags flagsOf(const Shared& s);

// The native button number of a BTN_* code: left 0, right 1, middle 2,
// side 3, extra 4, forward 5, back 6, task 7; nothing for codes that are
// no mouse button (a touch, a tool, a joystick's).
std::optional<int64_t> nativeButtonOf(uint16_t code);

// One input event (type, code, value as the kernel gives them). Keys and
// buttons give their event at once; motion and the wheel at the frame's
// end, one of each per frame however many axes moved.
std::vector<Decoded> decode(Shared& s, Frame& f, uint16_t type, uint16_t code, int32_t value);

}  // namespace lnx::evdev
