// Input services on X11: event records, event sources, keyboard events,
// posting, idle times, key and flag state, the session dictionary, event
// taps, the global monitor, timers and the run loop.
//
// Not done yet (Real Linux desktops, 3 of 3): posting (XTest), idle times
// (XScreenSaver), taps and the monitor (XInput2 raw events). Until then
// nothing here pretends: no event source or keyboard event can be created,
// so nothing is ever posted; taps and monitors cannot be installed; idle
// times are unknown (NaN); no key is reported held.
#include <cmath>
#include <map>

#include "linux.h"

struct CGEventImpl {
  CGEventType type = kCGEventNull;
  CGEventFlags flags = 0;
  std::map<CGEventField, int64_t> fields;
};

struct CGEventSourceImpl {
  CGEventSourceStateID state = kCGEventSourceStateHIDSystemState;
};

struct CFMachPortImpl {};
struct CFRunLoopSourceImpl {};
struct NSEventMonitorImpl {};
struct CGEventTapProxyImpl {};

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID /*state*/) { return nullptr; }

CGEventRef CGEventCreateKeyboardEvent(const CGEventSourceRef& /*source*/, CGKeyCode /*key*/, bool /*keyDown*/) {
  return nullptr;
}

void CGEventSetFlags(const CGEventRef& event, CGEventFlags flags) {
  if (event) event->flags = flags;
}

CGEventFlags CGEventGetFlags(const CGEventRef& event) { return event ? event->flags : 0; }

CGEventType CGEventGetType(const CGEventRef& event) { return event ? event->type : kCGEventNull; }

int64_t CGEventGetIntegerValueField(const CGEventRef& event, CGEventField field) {
  if (!event) return 0;
  auto it = event->fields.find(field);
  return it == event->fields.end() ? 0 : it->second;
}

void CGEventPost(CGEventTapLocation /*tap*/, const CGEventRef& /*event*/) {}

void CGEventPostToPid(pid_t /*pid*/, const CGEventRef& /*event*/) {}

double CGEventSourceSecondsSinceLastEventType(CGEventSourceStateID /*state*/, CGEventType /*type*/) {
  return NAN;
}

bool CGEventSourceKeyState(CGEventSourceStateID /*state*/, CGKeyCode /*key*/) { return false; }

CGEventFlags CGEventSourceFlagsState(CGEventSourceStateID /*state*/) { return 0; }

bool CGPreflightListenEventAccess() { return false; }

CFTypeRef CGSessionCopyCurrentDictionary() { return nullptr; }

CFMachPortRef CGEventTapCreate(CGEventTapLocation, CGEventTapPlacement, CGEventTapOptions, CGEventMask,
                               CGEventTapCallBack, void*) {
  return nullptr;
}

void CGEventTapEnable(const CFMachPortRef& /*tap*/, bool /*enable*/) {}

CFRunLoopSourceRef CFMachPortCreateRunLoopSource(const CFMachPortRef& /*port*/) { return nullptr; }

void CFRunLoopAddSource(const CFRunLoopSourceRef& /*source*/) {}

void NSTimerScheduleRepeating(double /*intervalSeconds*/, std::function<void()> /*block*/) {}

// With no source, timer or monitor that can be installed, the run loop has
// nothing to run and returns at once.
void NSRunLoopRun() {}

NSEventMonitorRef NSEventAddGlobalMonitorForEventsMatchingMask(NSEventMask /*mask*/,
                                                               std::function<void(const CGEventRef&)> /*handler*/) {
  return nullptr;
}
