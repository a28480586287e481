#include "evdev/decode.h"

#include <linux/input-event-codes.h>

#include <cstdint>
#include <cstring>

#include "evdev/keys.h"

namespace lnx::evdev {

namespace {

constexpr CGEventFlags kCapsLock = 0x10000;

bool isKeyboardKey(uint16_t code) { return code < BTN_MISC || (code >= KEY_OK && code < BTN_DPAD_UP); }

Decoded keyEvent(Shared& s, uint16_t code, int32_t value) {
  Decoded d;
  CGEventFlags flag = flagOfCode(code);
  bool press = value != 0;
  if (flag == kCapsLock) {
    if (value != 1) return {};  // the lock turns on the press only
    s.capsLocked = !s.capsLocked;
    d.type = kCGEventFlagsChanged;
  } else if (flag) {
    if (value == 2) return {};  // a held modifier's repeat changes nothing
    if (press)
      s.modifiersDown.insert(code);
    else
      s.modifiersDown.erase(code);
    d.type = kCGEventFlagsChanged;
  } else {
    // A repeat (2) of a held key is a key down, as X's auto-repeat is.
    d.type = press ? kCGEventKeyDown : kCGEventKeyUp;
  }
  d.key = nativeOfCode(code);
  d.flags = flagsOf(s);
  return d;
}

Decoded buttonEvent(Shared& s, uint16_t code, int32_t value, int64_t number) {
  if (value == 2) return {};
  bool press = value == 1;
  if (press)
    s.buttonsDown.insert(code);
  else
    s.buttonsDown.erase(code);
  Decoded d;
  if (code == BTN_LEFT)
    d.type = press ? kCGEventLeftMouseDown : kCGEventLeftMouseUp;
  else if (code == BTN_RIGHT)
    d.type = press ? kCGEventRightMouseDown : kCGEventRightMouseUp;
  else
    d.type = press ? kCGEventOtherMouseDown : kCGEventOtherMouseUp;
  d.button = number;
  d.flags = flagsOf(s);
  return d;
}

Decoded motion(const Shared& s) {
  Decoded d;
  d.flags = flagsOf(s);
  if (s.buttonsDown.empty()) {
    d.type = kCGEventMouseMoved;
    return d;
  }
  if (s.buttonsDown.count(BTN_LEFT))
    d.type = kCGEventLeftMouseDragged;
  else if (s.buttonsDown.count(BTN_RIGHT))
    d.type = kCGEventRightMouseDragged;
  else
    d.type = kCGEventOtherMouseDragged;
  // The lowest button held, as on X11.
  std::optional<int64_t> lowest;
  for (uint16_t b : s.buttonsDown) {
    std::optional<int64_t> n = nativeButtonOf(b);
    if (n && (!lowest || *n < *lowest)) lowest = n;
  }
  d.button = lowest;
  return d;
}

}  // namespace

CGEventFlags flagsOf(const Shared& s) {
  CGEventFlags flags = s.capsLocked ? kCapsLock : 0;
  for (uint16_t code : s.modifiersDown) flags |= flagOfCode(code);
  return flags;
}

std::optional<int64_t> nativeButtonOf(uint16_t code) {
  switch (code) {
    case BTN_LEFT: return 0;
    case BTN_RIGHT: return 1;
    case BTN_MIDDLE: return 2;
    case BTN_SIDE: return 3;
    case BTN_EXTRA: return 4;
    case BTN_FORWARD: return 5;
    case BTN_BACK: return 6;
    case BTN_TASK: return 7;
    default: return std::nullopt;
  }
}

std::vector<Decoded> decode(Shared& s, Frame& f, uint16_t type, uint16_t code, int32_t value) {
  std::vector<Decoded> out;
  switch (type) {
    case EV_KEY: {
      Decoded d;
      if (std::optional<int64_t> button = nativeButtonOf(code))
        d = buttonEvent(s, code, value, *button);
      else if (isKeyboardKey(code))
        d = keyEvent(s, code, value);
      if (d.type != kCGEventNull) out.push_back(d);
      break;
    }
    case EV_REL:
      if ((code == REL_X || code == REL_Y) && value != 0) f.moved = true;
      if (code == REL_WHEEL || code == REL_HWHEEL || code == REL_WHEEL_HI_RES || code == REL_HWHEEL_HI_RES)
        f.scrolled = f.scrolled || value != 0;
      break;
    case EV_ABS:
      // An absolute pointer (a tablet, a virtual machine's pointer).
      if (code == ABS_X || code == ABS_Y) f.moved = true;
      break;
    case EV_SYN:
      if (code == SYN_REPORT) {
        if (f.moved) out.push_back(motion(s));
        if (f.scrolled) {
          Decoded d;
          d.type = kCGEventScrollWheel;
          d.flags = flagsOf(s);
          out.push_back(d);
        }
      }
      // SYN_DROPPED: the kernel dropped events of this device; the frame
      // is lost either way.
      if (code == SYN_REPORT || code == SYN_DROPPED) f = {};
      break;
    default: break;
  }
  return out;
}

std::optional<int64_t> posterOfName(const std::string& name) {
  size_t prefix = std::strlen(kPostDeviceName);
  if (name.compare(0, prefix, kPostDeviceName) != 0 || name.size() == prefix || name.size() > prefix + 10)
    return std::nullopt;
  int64_t pid = 0;
  for (size_t i = prefix; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    pid = pid * 10 + (name[i] - '0');
  }
  if (pid <= 0 || pid > INT32_MAX) return std::nullopt;
  return pid;
}

}  // namespace lnx::evdev
