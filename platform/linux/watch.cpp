// Event taps, the global monitor, timers and the run loop of
// common/platform.h over the shared run loop; the input comes from the
// sources event_loop.h names.
#include "evdev/watch.h"
#include "event_loop.h"
#include "session.h"
#include "x11/watch.h"

runloop::Loop& lnx::eventLoop() {
  static runloop::Loop* loop = new runloop::Loop(runloop::monotonicClock());  // lives for the whole process
  return *loop;
}

namespace {

// A Wayland session's input is seen only on the devices (XWayland's raw
// events carry only what its own clients get).
bool startWatching() {
  return lnx::session::current().wayland() ? lnx::evdev::startWatching() : lnx::x11::startWatching();
}

}  // namespace

CFMachPortRef CGEventTapCreate(CGEventTapLocation, CGEventTapPlacement, CGEventTapOptions,
                               CGEventMask eventsOfInterest, CGEventTapCallBack callback, void* userInfo) {
  if (!callback || !startWatching()) return nullptr;
  return lnx::eventLoop().createTap(eventsOfInterest, callback, userInfo);
}

void CGEventTapEnable(const CFMachPortRef& tap, bool enable) { runloop::Loop::enableTap(tap, enable); }

CFRunLoopSourceRef CFMachPortCreateRunLoopSource(const CFMachPortRef& port) {
  return runloop::Loop::sourceOf(port);
}

void CFRunLoopAddSource(const CFRunLoopSourceRef& source) { lnx::eventLoop().addSource(source); }

void NSTimerScheduleRepeating(double intervalSeconds, std::function<void()> block) {
  lnx::eventLoop().addTimer(intervalSeconds, std::move(block));
}

NSEventMonitorRef NSEventAddGlobalMonitorForEventsMatchingMask(NSEventMask mask,
                                                               std::function<void(const CGEventRef&)> handler) {
  // The programs have no windows, so every press the server reports happened
  // in another application's window.
  if (!handler || !startWatching()) return nullptr;
  return lnx::eventLoop().addMonitor(mask, std::move(handler));
}

// Runs until nothing is left to run, or the watched input is gone (the
// taps then hear that the system disabled them): delivers the events as
// they come and fires the timers on time. A loop with no source, timer or
// monitor returns at once.
void NSRunLoopRun() { lnx::eventLoop().run(); }
