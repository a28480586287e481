// Activity mode: every keyboard and pointer event becomes an "input" line
// with the posting process and whether any key or button is physically held.
// Plain functions of the held sets and one event.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>

#include "platform.h"

namespace handwatch {

using json = nlohmann::ordered_json;  // "type" first, for people reading the lines

// The event types of the activity tap. Flags-changed is not among them, so a
// modifier key alone writes nothing.
constexpr std::array<CGEventType, 13> types = {
    kCGEventMouseMoved,        kCGEventKeyDown,          kCGEventKeyUp,
    kCGEventLeftMouseUp,       kCGEventRightMouseUp,     kCGEventOtherMouseUp,
    kCGEventLeftMouseDown,     kCGEventRightMouseDown,   kCGEventOtherMouseDown,
    kCGEventLeftMouseDragged,  kCGEventRightMouseDragged, kCGEventOtherMouseDragged,
    kCGEventScrollWheel};

// The OR of 1 << type over `types` (a type of 64 or more adds nothing).
CGEventMask eventMask(const std::array<CGEventType, 13>& list);

// Keys and buttons held down, from hardware events only.
struct ActivityState {
  std::set<int64_t> heldKeys;
  std::set<int64_t> heldButtons;
};

// "keyboard", "release", "move", "scroll" or "pointer".
const char* kindOf(CGEventType type);

// Updates the held sets (hardware events only) and gives the "input" line.
json inputEvent(ActivityState& s, CGEventType type, int64_t sourcePid, int64_t keyCode,
                int64_t button);

}  // namespace handwatch
