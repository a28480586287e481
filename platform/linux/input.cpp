// Input of common/platform.h for the session the run is in (session.h): the
// event records, and who posts, tells idle times and key state and watches
// — the X server (x11/input.h) in an X11 session; in a Wayland session the
// compositor's or the kernel's ways (wayland_post.h, session_idle.h,
// evdev/watch.h), since XWayland sees only its own clients' input.
#include <unistd.h>

#include <cmath>

#include "event.h"
#include "evdev/watch.h"
#include "platform.h"
#include "session.h"
#include "session_idle.h"
#include "wayland_post.h"
#include "x11/input.h"

namespace {

bool wayland() { return lnx::session::current().wayland(); }

}  // namespace

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID state) {
  if (state != kCGEventSourceStatePrivate && state != kCGEventSourceStateCombinedSessionState &&
      state != kCGEventSourceStateHIDSystemState)
    return nullptr;
  // Nothing could be posted without the X server and its XTest extension;
  // in a Wayland session, without a way to post there (wayland_post.h).
  if (wayland() ? lnx::wlpost::route() == lnx::wlpost::Route::none : !lnx::x11::canPost()) return nullptr;
  auto source = std::make_shared<CGEventSourceImpl>();
  source->state = state;
  return source;
}

CGEventRef CGEventCreateKeyboardEvent(const CGEventSourceRef& /*source*/, CGKeyCode key, bool keyDown) {
  auto event = std::make_shared<CGEventImpl>();
  event->type = keyDown ? kCGEventKeyDown : kCGEventKeyUp;
  event->fields[kCGKeyboardEventKeycode] = key;
  event->fields[kCGEventSourceUnixProcessID] = ::getpid();
  return event;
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

// Every tap location is the same here: XTest input to the focused window.
void CGEventPost(CGEventTapLocation /*tap*/, const CGEventRef& event) {
  if (wayland()) return lnx::wlpost::post(event, std::nullopt);
  lnx::x11::post(event);
}

void CGEventPostToPid(pid_t pid, const CGEventRef& event) {
  if (wayland()) return lnx::wlpost::post(event, pid);
  lnx::x11::postToPid(pid, event);
}

// In a Wayland session X (XWayland) sees only its own clients' input: the
// session's idle sources answer instead (session_idle.h), one time for
// every type.
double CGEventSourceSecondsSinceLastEventType(CGEventSourceStateID /*state*/, CGEventType type) {
  if (wayland()) return lnx::idle::secondsFrom(lnx::idle::read());
  return lnx::x11::secondsSinceLastEvent(type);
}

// In a Wayland session: the input devices' state, where they can be read.
bool CGEventSourceKeyState(CGEventSourceStateID state, CGKeyCode key) {
  if (wayland()) return lnx::evdev::keyDown(state, key).value_or(false);
  return lnx::x11::keyState(state, key);
}

CGEventFlags CGEventSourceFlagsState(CGEventSourceStateID state) {
  if (wayland()) return lnx::evdev::flagsDown(state).value_or(0);
  return lnx::x11::flagsState(state);
}

// In a Wayland session the grant is the devices' group: some input device
// opens for reading.
bool CGPreflightListenEventAccess() {
  if (wayland()) return lnx::evdev::readable();
  return lnx::x11::canListen();
}
