#include "chord.h"

#include "args.h"

namespace handwatch {

Options parseOptions(const std::vector<std::string>& args) {
  Options o;
  bool pidSeen = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--hotkey") {
      o.hotkey = true;
    } else if (a == "--no-poll") {
      o.noPoll = true;
    } else if (a == "--accept-synthetic") {
      o.acceptSynthetic = true;
    } else if (a == "--ignore-pid" && !pidSeen) {
      pidSeen = true;
      if (i + 1 < args.size()) o.ignorePid = parseInt64(args[i + 1]).value_or(-1);
    }
  }
  return o;
}

bool eventCounts(const ChordState& s, int64_t sourcePid) {
  return sourcePid == 0 || (s.hotkeyAcceptSynthetic && sourcePid != s.hotkeyIgnorePid);
}

std::optional<json> setHotkey(ChordState& s, bool down, const char* source) {
  if (down == s.hotkeyChordDown) return std::nullopt;
  s.hotkeyChordDown = down;
  return json{{"type", "hotkey"}, {"down", down}, {"source", source}};
}

std::optional<json> hotkeyEvent(ChordState& s, CGEventType type, int64_t sourcePid,
                                CGEventFlags flags) {
  if (!eventCounts(s, sourcePid)) return std::nullopt;
  if (type == kCGEventFlagsChanged) {
    if (!hasControlOption(flags)) {
      s.hotkeyChordBroken = false;
      return setHotkey(s, false, "event");
    }
    if (hasExtraModifier(flags)) {
      s.hotkeyChordBroken = true;
      return setHotkey(s, false, "chord");
    }
    if (s.hotkeyChordBroken) return std::nullopt;
    return setHotkey(s, true, "event");
  }
  if (type == kCGEventKeyDown && s.hotkeyChordDown) {
    s.hotkeyChordBroken = true;
    return setHotkey(s, false, "chord");
  }
  return std::nullopt;
}

std::optional<json> pollTick(ChordState& s, bool heldNow) {
  if (!s.hotkeyChordDown) {
    s.hotkeyPollMisses = 0;
    if (!heldNow) s.hotkeyChordBroken = false;
    return std::nullopt;
  }
  if (heldNow) {
    s.hotkeyPollMisses = 0;
    return std::nullopt;
  }
  s.hotkeyChordBroken = false;
  if (++s.hotkeyPollMisses < 2) return std::nullopt;
  s.hotkeyPollMisses = 0;
  return setHotkey(s, false, "poll");
}

}  // namespace handwatch
