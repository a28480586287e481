#include "activity.h"

namespace handwatch {

CGEventMask eventMask(const std::array<CGEventType, 13>& list) {
  CGEventMask mask = 0;
  for (CGEventType t : list)
    if (t < 64) mask |= 1ULL << t;
  return mask;
}

const char* kindOf(CGEventType type) {
  switch (type) {
    case kCGEventKeyDown: return "keyboard";
    case kCGEventKeyUp:
    case kCGEventLeftMouseUp:
    case kCGEventRightMouseUp:
    case kCGEventOtherMouseUp: return "release";
    case kCGEventMouseMoved: return "move";
    case kCGEventScrollWheel: return "scroll";
    default: return "pointer";
  }
}

json inputEvent(ActivityState& s, CGEventType type, int64_t sourcePid, int64_t keyCode,
                int64_t button) {
  if (sourcePid == 0) {
    switch (type) {
      case kCGEventLeftMouseDown:
      case kCGEventRightMouseDown:
      case kCGEventOtherMouseDown: s.heldButtons.insert(button); break;
      case kCGEventLeftMouseUp:
      case kCGEventRightMouseUp:
      case kCGEventOtherMouseUp: s.heldButtons.erase(button); break;
      case kCGEventKeyDown: s.heldKeys.insert(keyCode); break;
      case kCGEventKeyUp: s.heldKeys.erase(keyCode); break;
      default: break;
    }
  }
  bool held = !s.heldKeys.empty() || !s.heldButtons.empty();
  return json{{"type", "input"}, {"kind", kindOf(type)}, {"sourcePid", sourcePid}, {"held", held}};
}

}  // namespace handwatch
