// Watching input on X11: listen-only event taps and the global monitor are
// XInput 2 raw events on the root window, read on a connection of their
// own, a source of the backend's run loop (event_loop.h).
//
// Raw events name the slave device an event came from. Input from the XTEST
// devices was posted by a process: its posting process (field 41) is the
// process that marked itself on the root window while posting, as the X
// server names it through X-Resource, else kUnknownPosterPid. Input from any
// other device is the hardware's (0).
#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "event_loop.h"
#include "x11/conn.h"
#include "x11/input.h"
#include "x11/watch.h"

using namespace lnx::x11;

namespace {

struct Watcher {
  Display* dpy = nullptr;
  int xiOpcode = 0;
  Atom posterAtom = None;
  pid_t posterPid = 0;     // the marked poster, 0 when none is marked or it cannot be named
  bool posterMarked = false;
  std::map<int, bool> xtest;         // device id -> is an XTEST device
  std::set<KeyCode> modifiersDown;   // modifier keys down on any device
  bool capsLocked = false;
  std::set<int> buttonsDown;         // X button numbers
};

void readPoster(Watcher& w) {
  Atom type;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  w.posterPid = 0;
  w.posterMarked = XGetWindowProperty(w.dpy, DefaultRootWindow(w.dpy), w.posterAtom, 0, 1, False, XA_CARDINAL,
                                      &type, &format, &n, &after, &data) == Success &&
                   data && format == 32 && n == 1;
  if (w.posterMarked) w.posterPid = pidOfClient(w.dpy, static_cast<XID>(*reinterpret_cast<unsigned long*>(data)));
  if (data) XFree(data);
}

void readInitialState(Watcher& w) {
  char keys[32] = {};
  XQueryKeymap(w.dpy, keys);
  for (int kc = 8; kc < 256; ++kc) {
    if (!((keys[kc / 8] >> (kc % 8)) & 1)) continue;
    CGEventFlags f = flagOfModifier(XkbKeycodeToKeysym(w.dpy, static_cast<KeyCode>(kc), 0, 0));
    if (f && f != kCapsLockFlag) w.modifiersDown.insert(static_cast<KeyCode>(kc));
  }
  XkbStateRec state{};
  w.capsLocked = XkbGetState(w.dpy, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask);
  int n = 0;
  XIDeviceInfo* masters = XIQueryDevice(w.dpy, XIAllMasterDevices, &n);
  for (int i = 0; i < n; ++i) {
    if (masters[i].use != XIMasterPointer) continue;
    Window root, child;
    double rx, ry, wx, wy;
    XIButtonState buttons{};
    XIModifierState mods{};
    XIGroupState group{};
    if (XIQueryPointer(w.dpy, masters[i].deviceid, DefaultRootWindow(w.dpy), &root, &child, &rx, &ry, &wx, &wy,
                       &buttons, &mods, &group)) {
      for (int b = 1; b < buttons.mask_len * 8; ++b)
        if (XIMaskIsSet(buttons.mask, b)) w.buttonsDown.insert(b);
    }
    if (buttons.mask) XFree(buttons.mask);
  }
  if (masters) XIFreeDeviceInfo(masters);
  readPoster(w);
}

// The watching connection, opened on first use; null when there is no X
// server or it has no XInput 2.1 (raw events on the root window).
Watcher* watcher() {
  static Watcher* w = []() -> Watcher* {
    Display* dpy = lnx::x11::openDisplay();
    if (!dpy) return nullptr;
    auto* out = new Watcher();  // lives for the whole process
    out->dpy = dpy;
    bool ready = false;
    bool answered = lnx::x11::bounded([&] {
      int event = 0, error = 0, major = 2, minor = 2;
      if (!XQueryExtension(dpy, "XInputExtension", &out->xiOpcode, &event, &error) ||
          XIQueryVersion(dpy, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1))
        return;
      unsigned char raw[XIMaskLen(XI_LASTEVENT)] = {};
      for (int type : {XI_RawKeyPress, XI_RawKeyRelease, XI_RawButtonPress, XI_RawButtonRelease, XI_RawMotion})
        XISetMask(raw, type);
      unsigned char hierarchy[XIMaskLen(XI_LASTEVENT)] = {};
      XISetMask(hierarchy, XI_HierarchyChanged);
      XIEventMask masks[2] = {{XIAllMasterDevices, sizeof raw, raw}, {XIAllDevices, sizeof hierarchy, hierarchy}};
      XISelectEvents(dpy, DefaultRootWindow(dpy), masks, 2);
      XSelectInput(dpy, DefaultRootWindow(dpy), PropertyChangeMask);
      out->posterAtom = XInternAtom(dpy, kPosterProperty, False);
      readInitialState(*out);
      XFlush(dpy);
      ready = true;
    });
    if (!answered || !ready) return nullptr;  // the connection stays open: closing it may wait too
    return out;
  }();
  return w;
}

bool isXTest(Watcher& w, int device) {
  auto it = w.xtest.find(device);
  if (it == w.xtest.end()) it = w.xtest.emplace(device, isXTestDevice(w.dpy, device)).first;
  return it->second;
}

CGEventFlags flagsNow(const Watcher& w) {
  CGEventFlags flags = w.capsLocked ? kCapsLockFlag : 0;
  for (KeyCode kc : w.modifiersDown) flags |= flagOfModifier(XkbKeycodeToKeysym(w.dpy, kc, 0, 0));
  return flags;
}

// The native button number of an X button: left 0, right 1, middle 2, and
// the side buttons (8, 9...) from 3 on.
int64_t nativeButton(int x) {
  if (x == 1) return 0;
  if (x == 3) return 1;
  if (x == 2) return 2;
  return x - 5;
}

bool isWheel(int x) { return x >= 4 && x <= 7; }

// One raw event in native terms, or nothing for events the native side has
// no counterpart of (a wheel button's release, motion of scroll valuators only).
CGEventRef translate(Watcher& w, const XIRawEvent& raw) {
  auto event = std::make_shared<CGEventImpl>();
  int64_t poster = 0;
  if (isXTest(w, raw.sourceid)) poster = w.posterMarked && w.posterPid > 0 ? w.posterPid : lnx::kUnknownPosterPid;
  switch (raw.evtype) {
    case XI_RawKeyPress:
    case XI_RawKeyRelease: {
      auto kc = static_cast<KeyCode>(raw.detail);
      bool press = raw.evtype == XI_RawKeyPress;
      CGEventFlags flag = flagOfModifier(XkbKeycodeToKeysym(w.dpy, kc, 0, 0));
      if (flag == kCapsLockFlag) {
        if (!press) return nullptr;
        w.capsLocked = !w.capsLocked;
        event->type = kCGEventFlagsChanged;
      } else if (flag) {
        if (press && (raw.flags & XIKeyRepeat)) return nullptr;
        if (press)
          w.modifiersDown.insert(kc);
        else
          w.modifiersDown.erase(kc);
        event->type = kCGEventFlagsChanged;
      } else {
        event->type = press ? kCGEventKeyDown : kCGEventKeyUp;
      }
      event->fields[kCGKeyboardEventKeycode] = nativeCodeOf(w.dpy, kc);
      break;
    }
    case XI_RawButtonPress:
    case XI_RawButtonRelease: {
      bool press = raw.evtype == XI_RawButtonPress;
      if (isWheel(raw.detail)) {
        if (!press) return nullptr;
        event->type = kCGEventScrollWheel;
        break;
      }
      if (press)
        w.buttonsDown.insert(raw.detail);
      else
        w.buttonsDown.erase(raw.detail);
      if (raw.detail == 1)
        event->type = press ? kCGEventLeftMouseDown : kCGEventLeftMouseUp;
      else if (raw.detail == 3)
        event->type = press ? kCGEventRightMouseDown : kCGEventRightMouseUp;
      else
        event->type = press ? kCGEventOtherMouseDown : kCGEventOtherMouseUp;
      event->fields[kCGMouseEventButtonNumber] = nativeButton(raw.detail);
      break;
    }
    case XI_RawMotion: {
      bool moved = raw.valuators.mask_len > 0 &&
                   (XIMaskIsSet(raw.valuators.mask, 0) || XIMaskIsSet(raw.valuators.mask, 1));
      if (!moved) return nullptr;
      std::set<int> held;
      for (int b : w.buttonsDown)
        if (!isWheel(b)) held.insert(b);
      if (held.count(1))
        event->type = kCGEventLeftMouseDragged;
      else if (held.count(3))
        event->type = kCGEventRightMouseDragged;
      else if (!held.empty())
        event->type = kCGEventOtherMouseDragged;
      else
        event->type = kCGEventMouseMoved;
      if (!held.empty()) event->fields[kCGMouseEventButtonNumber] = nativeButton(*held.begin());
      break;
    }
    default: return nullptr;
  }
  event->flags = flagsNow(w);
  event->fields[kCGEventSourceUnixProcessID] = poster;
  return event;
}

void deliver(const CGEventRef& event) {
  lnx::eventLoop().deliver(event->type, [&event] { return std::make_shared<CGEventImpl>(*event); });
}

// The native event of an X event, or nothing (poster marks are noted).
CGEventRef handle(Watcher& w, XEvent& ev) {
  if (ev.type == PropertyNotify) {
    if (ev.xproperty.atom == w.posterAtom) {
      if (ev.xproperty.state == PropertyDelete) {
        w.posterMarked = false;
        w.posterPid = 0;
      } else {
        readPoster(w);
      }
    }
    return nullptr;
  }
  if (ev.type != GenericEvent || ev.xcookie.extension != w.xiOpcode) return nullptr;
  if (!XGetEventData(w.dpy, &ev.xcookie)) return nullptr;
  CGEventRef event;
  if (ev.xcookie.evtype == XI_HierarchyChanged)
    w.xtest.clear();  // device ids may now name other devices
  else
    event = translate(w, *static_cast<XIRawEvent*>(ev.xcookie.data));
  XFreeEventData(w.dpy, &ev.xcookie);
  return event;
}

// The X server went away (or stopped answering): the taps can see nothing
// more. They hear it as the system disabling them, and the loop ends.
void endWatching() {
  lnx::eventLoop().deliver(kCGEventTapDisabledByTimeout, [] { return std::make_shared<CGEventImpl>(); }, false);
  lnx::eventLoop().stop();
}

// Reads what the connection has, delivers it outside the bounded section
// (an event's XInput data lasts only until the next event is read; the
// handlers run outside it), and ends the loop when the server is gone.
void readEvents(Watcher& w) {
  std::vector<CGEventRef> events;
  lnx::x11::bounded([&] {
    while (XPending(w.dpy) > 0) {
      XEvent ev;
      XNextEvent(w.dpy, &ev);
      if (CGEventRef event = handle(w, ev)) events.push_back(std::move(event));
    }
  });
  if (!lnx::x11::serverAlive()) {
    endWatching();
    return;
  }
  for (const CGEventRef& event : events) deliver(event);
}

// Events Xlib has read in already (a timer's block that asked the server)
// are not seen by poll; a server that has gone (or stopped answering a
// timer's call) ends the loop through the read.
bool buffered(Watcher& w) {
  if (!lnx::x11::serverAlive()) return true;
  bool more = false;
  lnx::x11::bounded([&] { more = XPending(w.dpy) > 0; });
  return more || !lnx::x11::serverAlive();
}

}  // namespace

// The watching connection, opened and added to the run loop on first use;
// false when there is no X server or it has no XInput 2.1.
bool lnx::x11::startWatching() {
  static const bool started = [] {
    Watcher* w = watcher();
    if (!w) return false;
    lnx::eventLoop().addFdSource(
        {ConnectionNumber(w->dpy), [w] { return buffered(*w); }, [w] { readEvents(*w); }});
    return true;
  }();
  return started;
}
