// The hotkey chord: Control+Option held with no other modifier. Plain
// functions of the chord state and one event or poll reading, so the state
// machine runs the same with or without a platform behind it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace handwatch {

using json = nlohmann::ordered_json;  // "type" first, for people reading the lines

struct Options {
  bool hotkey = false;
  bool noPoll = false;
  bool acceptSynthetic = false;
  int64_t ignorePid = -1;  // -1: no process is ignored
};

// `args` without the program name. Anything unknown is ignored; only the
// first "--ignore-pid" counts, and a missing or malformed value ignores no one.
Options parseOptions(const std::vector<std::string>& args);

struct ChordState {
  bool hotkeyAcceptSynthetic = false;
  int64_t hotkeyIgnorePid = -1;
  bool hotkeyChordDown = false;
  bool hotkeyChordBroken = false;
  int hotkeyPollMisses = 0;
};

constexpr CGEventMask hotkeyMask = (1ULL << kCGEventKeyDown) | (1ULL << kCGEventFlagsChanged);
constexpr double pollIntervalSeconds = 0.25;

constexpr bool isTapDisabled(CGEventType type) {
  return type == kCGEventTapDisabledByTimeout || type == kCGEventTapDisabledByUserInput;
}

constexpr bool hasControlOption(CGEventFlags flags) {
  return (flags & (kCGEventFlagMaskControl | kCGEventFlagMaskAlternate)) ==
         (kCGEventFlagMaskControl | kCGEventFlagMaskAlternate);
}

constexpr bool hasExtraModifier(CGEventFlags flags) {
  return (flags & (kCGEventFlagMaskShift | kCGEventFlagMaskCommand)) != 0;
}

// Whether an event posted by `sourcePid` (0: the hardware) may move the chord.
bool eventCounts(const ChordState& s, int64_t sourcePid);

// The "hotkey" line when `down` is a change, else nothing.
std::optional<json> setHotkey(ChordState& s, bool down, const char* source);

// One flags-changed or key-down event from the tap (tap-disabled notices are
// the caller's: they need the tap).
std::optional<json> hotkeyEvent(ChordState& s, CGEventType type, int64_t sourcePid,
                                CGEventFlags flags);

// One poll tick; `heldNow` is whether Control and Option are down right now.
std::optional<json> pollTick(ChordState& s, bool heldNow);

}  // namespace handwatch
