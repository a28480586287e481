// CoreGraphics events and taps, CFMachPort and the run loop over the
// simulated desktop. A tap's callback gets an event the system owns (it is
// released after the callback) and may answer it, another event (which the
// system then releases too) or NULL. The simulator tells taps they were
// disabled (by timeout, by user input) and delivers nothing more to a
// disabled tap until CGEventTapEnable turns it on again.
#include <ApplicationServices/ApplicationServices.h>

#include "objects.h"

using namespace fake;

#define CALLER __builtin_return_address(0)

namespace {

struct RunLoop : Object {
  std::vector<RunLoopSource*> sources;
};

RunLoop& runLoop() {
  static RunLoop* loop = [] {
    auto* l = make<RunLoop>(typeRunLoop, "CFRunLoopGetCurrent", nullptr);
    holdForever(l);
    return l;
  }();
  return *loop;
}

Handled* handled(desk::Handle handle, TypeId type, std::string call, const void* caller) {
  if (!handle) return nullptr;
  auto* h = make<Handled>(type, std::move(call), caller);
  h->handle = std::move(handle);
  return h;
}

Handled* eventOf(CGEventRef ref, const char* call) { return checked<Handled>(ref, call, typeEvent); }

}  // namespace

extern "C" {

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID stateID) {
  return reinterpret_cast<CGEventSourceRef>(
      handled(desk::eventSourceCreate(stateID), typeEventSource, "CGEventSourceCreate", CALLER));
}

CGEventRef CGEventCreateKeyboardEvent(CGEventSourceRef source, CGKeyCode virtualKey, bool keyDown) {
  desk::Handle from;
  if (source) from = checked<Handled>(source, "CGEventCreateKeyboardEvent", typeEventSource)->handle;
  return reinterpret_cast<CGEventRef>(handled(desk::keyboardEventCreate(from, virtualKey, keyDown), typeEvent,
                                              "CGEventCreateKeyboardEvent", CALLER));
}

void CGEventSetFlags(CGEventRef event, CGEventFlags flags) {
  desk::eventSetFlags(eventOf(event, "CGEventSetFlags")->handle, flags);
}

CGEventFlags CGEventGetFlags(CGEventRef event) { return desk::eventGetFlags(eventOf(event, "CGEventGetFlags")->handle); }

CGEventType CGEventGetType(CGEventRef event) {
  return static_cast<CGEventType>(desk::eventGetType(eventOf(event, "CGEventGetType")->handle));
}

int64_t CGEventGetIntegerValueField(CGEventRef event, CGEventField field) {
  return desk::eventGetIntegerField(eventOf(event, "CGEventGetIntegerValueField")->handle, field);
}

void CGEventPost(CGEventTapLocation tap, CGEventRef event) {
  desk::eventPost(tap, eventOf(event, "CGEventPost")->handle);
}

void CGEventPostToPid(pid_t pid, CGEventRef event) {
  desk::eventPostToPid(pid, eventOf(event, "CGEventPostToPid")->handle);
}

CFTimeInterval CGEventSourceSecondsSinceLastEventType(CGEventSourceStateID stateID, CGEventType eventType) {
  return desk::secondsSinceLastEvent(stateID, eventType);
}

bool CGEventSourceKeyState(CGEventSourceStateID stateID, CGKeyCode key) { return desk::keyState(stateID, key); }

CGEventFlags CGEventSourceFlagsState(CGEventSourceStateID stateID) { return desk::flagsState(stateID); }

bool CGPreflightListenEventAccess(void) { return desk::preflightListenAccess(); }

CFDictionaryRef CGSessionCopyCurrentDictionary(void) {
  std::optional<desk::Value> session = desk::sessionDictionary();
  if (!session) return nullptr;
  // A scenario may answer another kind of value: it is handed over as it is,
  // for the backend to read by its type.
  return reinterpret_cast<CFDictionaryRef>(fromValue(*session, "CGSessionCopyCurrentDictionary", CALLER));
}

CFMachPortRef CGEventTapCreate(CGEventTapLocation tap, CGEventTapPlacement place, CGEventTapOptions options,
                               CGEventMask eventsOfInterest, CGEventTapCallBack callback, void* userInfo) {
  if (!callback) fail("CGEventTapCreate: no callback", CALLER);
  auto* port = make<MachPort>(typeMachPort, "CGEventTapCreate", CALLER);
  // The port is never freed (released objects stay, marked dead), so the
  // handler may look at it after its last release.
  auto handler = [port, callback, userInfo](uint32_t type, const desk::Handle& event) -> desk::Handle {
    if (port->dead || !port->valid) return event;
    Handled* owned = handled(event, typeEvent, "the event system (an event for a tap)", nullptr);
    CGEventRef in = reinterpret_cast<CGEventRef>(owned);
    CGEventRef out = callback(reinterpret_cast<CGEventTapProxy>(port), static_cast<CGEventType>(type), in, userInfo);
    desk::Handle passed;
    if (out) {
      Handled* answer = eventOf(out, "an event tap's answer");
      passed = answer->handle;
      if (answer != owned) release(answer, "the event system (after passing a new event on)", nullptr);
    }
    if (owned) release(owned, "the event system (after the tap's callback)", nullptr);
    return passed;
  };
  port->tap = desk::tapCreate(tap, place, options, eventsOfInterest, handler);
  if (!port->tap) {
    release(port, "CGEventTapCreate (failed)", CALLER);
    return nullptr;
  }
  return reinterpret_cast<CFMachPortRef>(port);
}

void CGEventTapEnable(CFMachPortRef tap, bool enable) {
  MachPort* port = checked<MachPort>(tap, "CGEventTapEnable", typeMachPort);
  if (!port->valid) fail("CGEventTapEnable on an invalidated tap", CALLER);
  desk::tapEnable(port->tap, enable);
}

CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef, CFMachPortRef port, CFIndex) {
  MachPort* p = checked<MachPort>(port, "CFMachPortCreateRunLoopSource", typeMachPort);
  desk::Handle source = desk::tapRunLoopSource(p->tap);
  if (!source) return nullptr;
  auto* s = make<RunLoopSource>(typeRunLoopSource, "CFMachPortCreateRunLoopSource", CALLER);
  s->source = std::move(source);
  s->port = p;
  retain(p, CALLER);  // a source keeps its port
  return reinterpret_cast<CFRunLoopSourceRef>(s);
}

void CFMachPortInvalidate(CFMachPortRef port) {
  checked<MachPort>(port, "CFMachPortInvalidate", typeMachPort)->valid = false;
}

CFRunLoopRef CFRunLoopGetCurrent(void) { return reinterpret_cast<CFRunLoopRef>(&runLoop()); }

void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
  check(rl, "CFRunLoopAddSource", typeRunLoop);
  auto* s = checked<RunLoopSource>(source, "CFRunLoopAddSource", typeRunLoopSource);
  if (mode != kCFRunLoopCommonModes && mode != kCFRunLoopDefaultMode)
    fail("CFRunLoopAddSource: a mode the double does not run", CALLER);
  for (RunLoopSource* added : runLoop().sources)
    if (added == s) return;
  retain(s, CALLER);  // the run loop keeps its sources
  runLoop().sources.push_back(s);
  desk::runLoopAddSource(s->source);
}

}  // extern "C"

namespace fake {

void dropWhatTheSystemHolds() {
  std::vector<RunLoopSource*> sources;
  sources.swap(runLoop().sources);
  for (RunLoopSource* s : sources) release(s, "the run loop at exit", nullptr);
}

}  // namespace fake
