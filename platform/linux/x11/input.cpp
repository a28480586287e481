// Input services on X11: posting through XTest, idle times from
// XScreenSaver and the SYNC idle counters, key and flag state from the
// keymap, the input-monitoring check (input.cpp answers common/platform.h
// with them in an X11 session). Taps, the monitor and the run loop are in
// x11/watch.cpp, the session dictionary in logind.cpp.
//
// Posting presses each modifier the flags ask for before the key and
// releases it after. A child process sends the whole stroke and waits until
// the server has carried it out, so no end of this process can leave a key
// held.
// Every call that waits for the server runs in a bounded section
// (x11/conn.h).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/sync.h>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "x11/input.h"

#include "event.h"
#include "platform.h"
#include "x11/conn.h"

namespace lnx::x11 {

bool isXTestDevice(Display* dpy, int deviceId) {
  Atom prop = XInternAtom(dpy, "XTEST Device", True);
  if (prop == None) return false;
  int n = 0;
  Atom* props = XIListProperties(dpy, deviceId, &n);
  bool found = props && std::find(props, props + n, prop) != props + n;
  if (props) XFree(props);
  return found;
}

pid_t pidOfClient(Display* dpy, XID xid) {
  int event = 0, error = 0;
  if (!XResQueryExtension(dpy, &event, &error)) return 0;
  XResClientIdSpec spec{xid, XRES_CLIENT_ID_PID_MASK};
  long n = 0;
  XResClientIdValue* ids = nullptr;
  pid_t pid = 0;
  if (XResQueryClientIds(dpy, 1, &spec, &n, &ids) == Success) {
    for (long i = 0; i < n && pid <= 0; ++i) pid = XResGetClientPid(&ids[i]);
    XResClientIdsDestroy(n, ids);
  }
  return pid > 0 ? pid : 0;
}

}  // namespace lnx::x11

using namespace lnx::x11;

namespace {

// The connection posting and idle times use (the workspace's), opened on
// first use.
Display* display() {
  Display* d = lnx::x11::sharedDisplay();
  return lnx::x11::serverAlive() ? d : nullptr;
}

// Whether that connection speaks XInput 2, asked on first need (posting
// does not need it: five round trips saved there).
bool hasXi2() {
  static const bool has = [] {
    Display* dpy = display();
    bool found = false;
    lnx::x11::bounded([&] {
      int opcode = 0, event = 0, error = 0, major = 2, minor = 2;
      found = dpy && XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error) &&
              XIQueryVersion(dpy, &major, &minor) == Success;
    });
    return found;
  }();
  return has;
}

// XTest's major opcode on the server (the stroke's child sends its requests
// by it), 0 until hasXTest found it.
int xtestOpcode = 0;

bool hasXTest(Display* dpy) {
  static const bool has = [dpy] {
    int event = 0, error = 0;
    bool found = false;
    lnx::x11::bounded([&] { found = dpy && XQueryExtension(dpy, "XTEST", &xtestOpcode, &event, &error); });
    return found && xtestOpcode > 0;
  }();
  return dpy && has;
}

// ---- posting through XTest

// The key of ours whose release the server has been given, until the
// key-up event for it comes.
std::optional<KeyCode> releasing;

Atom posterAtom(Display* dpy) { return XInternAtom(dpy, kPosterProperty, False); }

bool isDown(const char keys[32], KeyCode kc) { return (keys[kc / 8] >> (kc % 8)) & 1; }

// Whether a key standing for the modifier flag (left or right) is down.
bool modifierHeld(Display* dpy, const char keys[32], CGEventFlags flag) {
  for (const KeyName& k : keyTable()) {
    if (flagOfModifier(k.sym) != flag) continue;
    KeyCode kc = XKeysymToKeycode(dpy, k.sym);
    if (kc && isDown(keys, kc)) return true;
  }
  return false;
}

// ---- a stroke, posted by a child process
//
// The child speaks to the server through xcb, with the atoms, the root
// window and XTest's opcode the parent's connection has: a connection of
// one round trip (no extension queries, no keyboard map) and the stroke in
// one write.

// A window property of format 32, read on the child's connection.
std::vector<uint32_t> childProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type) {
  std::vector<uint32_t> out;
  xcb_get_property_reply_t* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 4096), nullptr);
  if (!r) return out;
  if (r->format == 32) {
    auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
    out.assign(v, v + xcb_get_property_value_length(r) / 4);
  }
  free(r);
  return out;
}

// Atoms are the server's, the same on every connection: the child gets them
// from the parent's (where Xlib has them already) and asks nothing for them.
struct ChildAtoms {
  Atom activeWindow = None, wmPid = None;
};

// Whether the keyboard focus is in the active window and that window is the
// process's. Asked with the server grabbed, so that nothing moves the focus
// before the key arrives.
bool focusIsWith(xcb_connection_t* c, xcb_window_t root, pid_t pid, const ChildAtoms& atoms) {
  auto active = childProperty(c, root, static_cast<xcb_atom_t>(atoms.activeWindow), XCB_ATOM_WINDOW);
  if (active.empty() || active[0] == 0) return false;
  auto owner = childProperty(c, active[0], static_cast<xcb_atom_t>(atoms.wmPid), XCB_ATOM_CARDINAL);
  if (owner.empty() || static_cast<pid_t>(owner[0]) != pid) return false;
  xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  if (!f) return false;
  xcb_window_t focus = f->focus;
  free(f);
  // The focus is the active window or one of its descendants.
  for (int depth = 0; focus != XCB_NONE && focus != XCB_INPUT_FOCUS_POINTER_ROOT && depth < 64; ++depth) {
    if (focus == active[0]) return true;
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, focus), nullptr);
    if (!t) return false;
    xcb_window_t parent = t->parent;
    free(t);
    if (parent == root) return false;
    focus = parent;
  }
  return false;
}

struct Stroke {
  KeyCode key = 0;
  KeyCode mods[4] = {};
  int modCount = 0;
  std::optional<pid_t> onlyTo;
  ChildAtoms atoms;
  Window root = None;
  int xtestOpcode = 0;
};

constexpr int kPosted = 0, kNoServer = 2, kFocusElsewhere = 3;

// XTest's FakeInput (minor 2) of a key press or release, as xcb-xtest would
// send it: the request's 36 bytes after the major opcode xcb puts first.
void fakeKey(xcb_connection_t* c, int opcode, bool press, KeyCode key) {
  uint8_t req[36] = {};
  req[1] = 2;  // FakeInput
  req[4] = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
  req[5] = key;
  // time (CurrentTime), root (None), the pointer position and device: zero.
  // xcb may use the two entries before the request's for a prefix of its own.
  iovec parts[3] = {};
  parts[2] = {req, sizeof req};
  xcb_protocol_request_t request{1, nullptr, static_cast<uint8_t>(opcode), 1};
  xcb_send_request(c, 0, parts + 2, &request);
}

// The round trip that says the server has carried out every request; false
// when the connection broke.
bool childSync(xcb_connection_t* c) {
  xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  free(r);
  return r != nullptr && !xcb_connection_has_error(c);
}

// The child's whole life: its own connection, the stroke in one write, a
// round trip so that the server has carried out every request, then exit.
[[noreturn]] void postStroke(const Stroke& s) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (!c || xcb_connection_has_error(c) || !s.xtestOpcode) _exit(kNoServer);
  auto root = static_cast<xcb_window_t>(s.root);
  if (s.onlyTo) {
    xcb_grab_server(c);
    if (!focusIsWith(c, root, *s.onlyTo, s.atoms)) {
      xcb_ungrab_server(c);
      childSync(c);
      _exit(kFocusElsewhere);
    }
  }
  for (int i = 0; i < s.modCount; ++i) fakeKey(c, s.xtestOpcode, true, s.mods[i]);
  fakeKey(c, s.xtestOpcode, true, s.key);
  if (s.onlyTo) xcb_ungrab_server(c);
  fakeKey(c, s.xtestOpcode, false, s.key);
  for (int i = s.modCount; i > 0; --i) fakeKey(c, s.xtestOpcode, false, s.mods[i - 1]);
  _exit(childSync(c) ? kPosted : kNoServer);
}

// The child as a process of its own that shares this one's memory until it
// exits (this thread waits for it meanwhile), on a stack of its own: no page
// tables to copy and no pages to copy on write, most of what a fork costs.
// It ends itself at the X bound (a timer whose signal it does not handle).
// Its allocations land in this process's heap (left there): no other thread
// allocates meanwhile (the X watchdog only waits), and this one is stopped.
int childMain(void* arg) {
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  sigprocmask(SIG_UNBLOCK, &alarm, nullptr);
  signal(SIGALRM, SIG_DFL);  // the child's own table: not shared
  itimerval bound{};
  bound.it_value.tv_sec = static_cast<time_t>(lnx::x11::kBoundSeconds);
  bound.it_value.tv_usec =
      static_cast<suseconds_t>((lnx::x11::kBoundSeconds - static_cast<double>(bound.it_value.tv_sec)) * 1e6);
  setitimer(ITIMER_REAL, &bound, nullptr);
  postStroke(*static_cast<const Stroke*>(arg));
}

pid_t startChild(const Stroke& stroke) {
  constexpr size_t kStack = 256 * 1024;
  void* stack = mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return -1;
  Stroke copy = stroke;
  pid_t child = clone(childMain, static_cast<char*>(stack) + kStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &copy);
  munmap(stack, kStack);
  return child;
}

// Waits for the child within the X bound; its exit status, or kNoServer.
// The wait sleeps on a descriptor of the child, which becomes readable when
// it exits (one wake-up, not one every half millisecond); a kernel without
// them gets the polling.
int childResult(pid_t child) {
  uint64_t deadline = monotonicNanos() + static_cast<uint64_t>(lnx::x11::kBoundSeconds * 1e9);
#ifdef SYS_pidfd_open
  if (int fd = static_cast<int>(syscall(SYS_pidfd_open, child, 0)); fd >= 0) {
    for (;;) {
      uint64_t now = monotonicNanos();
      int waitMs = now >= deadline ? 0 : static_cast<int>((deadline - now) / 1000000 + 1);
      pollfd p{fd, POLLIN, 0};
      int r = poll(&p, 1, waitMs);
      if (r < 0 && errno == EINTR) continue;
      break;  // exited, or out of time: waitpid below tells which
    }
    close(fd);
  }
#endif
  for (;;) {
    int status = 0;
    pid_t r = waitpid(child, &status, WNOHANG);
    if (r == child) return WIFEXITED(status) ? WEXITSTATUS(status) : kNoServer;
    if (r < 0) return kNoServer;
    if (monotonicNanos() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return kNoServer;
    }
    sleepMicros(500);
  }
}

// A whole stroke: the modifiers the flags ask for that are not down already,
// the key, the key's release and the modifiers' releases. A child process
// sends them in one write and waits for the server to carry them out, so
// that no end of this process — SIGKILL included — can leave a key down:
// an X server drops what it has not yet carried out of a client that died.
// This process marks itself as the poster first (the mark goes with the
// key-up). With `onlyTo`, the stroke goes only while the focus is with that
// process (checked under a server grab); false when it is not.
bool strokeThroughXTest(Display* dpy, KeyCode kc, CGEventFlags flags, std::optional<pid_t> onlyTo) {
  Stroke stroke;
  stroke.key = kc;
  stroke.onlyTo = onlyTo;
  bool answered = lnx::x11::bounded([&] {
    char keys[32] = {};
    XQueryKeymap(dpy, keys);
    for (CGEventFlags flag : kPostedModifiers) {
      if (!(flags & flag) || modifierHeld(dpy, keys, flag)) continue;  // held already (the user's own)
      if (KeyCode mod = XKeysymToKeycode(dpy, modifierKeysymOf(flag))) stroke.mods[stroke.modCount++] = mod;
    }
    if (onlyTo) {
      stroke.atoms.activeWindow = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
      stroke.atoms.wmPid = XInternAtom(dpy, "_NET_WM_PID", False);
    }
    stroke.root = DefaultRootWindow(dpy);
    stroke.xtestOpcode = xtestOpcode;
    // Any XID of this connection names this client to X-Resource.
    unsigned long self = XAllocID(dpy);
    XChangeProperty(dpy, DefaultRootWindow(dpy), posterAtom(dpy), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&self), 1);
    XSync(dpy, False);
  });
  if (!answered) return false;
  pid_t child = startChild(stroke);
  int result = child > 0 ? childResult(child) : kNoServer;
  if (result != kPosted)
    lnx::x11::bounded([&] {
      XDeleteProperty(dpy, DefaultRootWindow(dpy), posterAtom(dpy));
      XFlush(dpy);
    });
  return result == kPosted;
}

// The key-up of a stroke: the server has the release already. The mark
// goes now, not with the stroke, so that a watcher that reads it on its
// change still finds it; then a round trip, so the process's end loses nothing.
void finishStroke(Display* dpy, KeyCode kc) {
  lnx::x11::bounded([&] {
    if (releasing != kc) XTestFakeKeyEvent(dpy, kc, False, CurrentTime);  // a key-up of a key not ours
    XDeleteProperty(dpy, DefaultRootWindow(dpy), posterAtom(dpy));
    XSync(dpy, False);
  });
  releasing.reset();
}

bool isKeyboardEvent(const CGEventRef& event) {
  return event && (event->type == kCGEventKeyDown || event->type == kCGEventKeyUp);
}

KeyCode keycodeOfEvent(Display* dpy, const CGEventRef& event) {
  return keycodeOf(dpy, static_cast<CGKeyCode>(CGEventGetIntegerValueField(event, kCGKeyboardEventKeycode)));
}

// Posts a keyboard event through XTest; false when `onlyTo` was given and
// the focus is not with that process.
bool postThroughXTest(const CGEventRef& event, std::optional<pid_t> onlyTo = std::nullopt) {
  Display* dpy = display();
  if (!isKeyboardEvent(event) || !hasXTest(dpy)) return true;
  KeyCode kc = 0;
  if (!lnx::x11::bounded([&] { kc = keycodeOfEvent(dpy, event); }) || !kc) return true;
  if (event->type == kCGEventKeyUp) {
    finishStroke(dpy, kc);
    return true;
  }
  if (!strokeThroughXTest(dpy, kc, event->flags, onlyTo)) return !onlyTo || !lnx::x11::serverAlive();
  releasing = kc;
  return true;
}

// ---- posting to a process that is not active

// The X modifier state that stands for native flags (the keymap's own
// modifier bits for the Control, Super, Alt and Shift keys).
unsigned stateOfFlags(Display* dpy, CGEventFlags flags) {
  unsigned state = 0;
  XModifierKeymap* map = XGetModifierMapping(dpy);
  if (!map) return 0;
  for (CGEventFlags flag : kPostedModifiers) {
    if (!(flags & flag)) continue;
    KeyCode kc = XKeysymToKeycode(dpy, modifierKeysymOf(flag));
    for (int m = 0; m < 8 && kc; ++m)
      for (int i = 0; i < map->max_keypermod; ++i)
        if (map->modifiermap[m * map->max_keypermod + i] == kc) state |= 1u << m;
  }
  XFreeModifiermap(map);
  return state;
}

// The top-most managed window of a process (_NET_CLIENT_LIST_STACKING).
std::optional<Window> windowOfPid(Display* dpy, pid_t pid) {
  auto stack = lnx::x11::property32(dpy, DefaultRootWindow(dpy), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    auto pids = lnx::x11::property32(dpy, *it, "_NET_WM_PID", XA_CARDINAL);
    if (!pids.empty() && static_cast<pid_t>(pids[0]) == pid) return *it;
  }
  return std::nullopt;
}

// The window the last key-down went to by XSendEvent, for its key-up.
std::optional<Window> sentTo;

void sendToWindow(Display* dpy, Window w, const CGEventRef& event) {
  KeyCode kc = keycodeOfEvent(dpy, event);
  if (!kc) return;
  XEvent ev{};
  XKeyEvent& k = ev.xkey;
  k.type = event->type == kCGEventKeyDown ? KeyPress : KeyRelease;
  k.display = dpy;
  k.window = w;
  k.root = DefaultRootWindow(dpy);
  k.subwindow = None;
  k.time = CurrentTime;
  k.x = k.y = k.x_root = k.y_root = 1;
  k.state = stateOfFlags(dpy, event->flags);
  k.keycode = kc;
  k.same_screen = True;
  XSendEvent(dpy, w, True, event->type == kCGEventKeyDown ? KeyPressMask : KeyReleaseMask, &ev);
  XSync(dpy, False);
}

void sendBounded(Display* dpy, Window w, const CGEventRef& event) {
  lnx::x11::bounded([&] { sendToWindow(dpy, w, event); });
}

// ---- idle times

// An X idle counter in seconds, or nothing.
std::optional<double> counterSeconds(Display* dpy, XSyncCounter counter) {
  XSyncValue v;
  if (!XSyncQueryCounter(dpy, counter, &v)) return std::nullopt;
  double ms = static_cast<double>(XSyncValueHigh32(v)) * 4294967296.0 + XSyncValueLow32(v);
  return ms / 1000.0;
}

bool syncReady(Display* dpy) {
  static int ready = -1;
  if (ready < 0) {
    int event = 0, error = 0, major = 0, minor = 0;
    ready = XSyncQueryExtension(dpy, &event, &error) && XSyncInitialize(dpy, &major, &minor);
  }
  return ready == 1;
}

// The smallest idle time among the master devices of one use (XIMasterKeyboard
// or XIMasterPointer), from the server's per-device idle counters.
std::optional<double> masterIdleSeconds(Display* dpy, int use) {
  if (!hasXi2() || !syncReady(dpy)) return std::nullopt;
  int n = 0;
  XIDeviceInfo* devices = XIQueryDevice(dpy, XIAllMasterDevices, &n);
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i)
    if (devices[i].use == use) names.push_back("DEVICEIDLETIME " + std::to_string(devices[i].deviceid));
  if (devices) XIFreeDeviceInfo(devices);
  int count = 0;
  XSyncSystemCounter* counters = XSyncListSystemCounters(dpy, &count);
  std::optional<double> best;
  for (int i = 0; i < count; ++i) {
    if (std::find(names.begin(), names.end(), counters[i].name) == names.end()) continue;
    auto s = counterSeconds(dpy, counters[i].counter);
    if (s && (!best || *s < *best)) best = s;
  }
  if (counters) XSyncFreeSystemCounterList(counters);
  return best;
}

std::optional<double> anyIdleSeconds(Display* dpy) {
  int event = 0, error = 0;
  if (XScreenSaverQueryExtension(dpy, &event, &error)) {
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    bool ok = info && XScreenSaverQueryInfo(dpy, DefaultRootWindow(dpy), info);
    double s = ok ? static_cast<double>(info->idle) / 1000.0 : 0;
    if (info) XFree(info);
    if (ok) return s;
  }
  if (!syncReady(dpy)) return std::nullopt;
  int count = 0;
  XSyncSystemCounter* counters = XSyncListSystemCounters(dpy, &count);
  std::optional<double> s;
  for (int i = 0; i < count && !s; ++i)
    if (std::strcmp(counters[i].name, "IDLETIME") == 0) s = counterSeconds(dpy, counters[i].counter);
  if (counters) XSyncFreeSystemCounterList(counters);
  return s;
}

bool isKeyboardType(CGEventType type) {
  return type == kCGEventKeyDown || type == kCGEventKeyUp || type == kCGEventFlagsChanged;
}

bool isPointerType(CGEventType type) {
  return (type >= kCGEventLeftMouseDown && type <= kCGEventRightMouseDragged) || type == kCGEventScrollWheel ||
         (type >= kCGEventOtherMouseDown && type <= kCGEventOtherMouseDragged);
}

// ---- key state

// The keys down on the keyboards that are not XTEST devices: what the
// hardware holds.
bool hardwareKeymap(Display* dpy, char keys[32]) {
  std::memset(keys, 0, 32);
  if (!hasXi2()) return false;
  int n = 0;
  XIDeviceInfo* devices = XIQueryDevice(dpy, XIAllDevices, &n);
  if (!devices) return false;
  bool any = false;
  for (int i = 0; i < n; ++i) {
    if (devices[i].use != XISlaveKeyboard || !devices[i].enabled) continue;
    if (isXTestDevice(dpy, devices[i].deviceid)) continue;
    XDevice* dev = XOpenDevice(dpy, static_cast<XID>(devices[i].deviceid));
    if (!dev) continue;
    if (XDeviceState* state = XQueryDeviceState(dpy, dev)) {
      auto* c = reinterpret_cast<XInputClass*>(state->data);
      for (int k = 0; k < state->num_classes; ++k) {
        if (c->c_class == KeyClass) {
          auto* ks = reinterpret_cast<XKeyState*>(c);
          for (int b = 0; b < 32; ++b) keys[b] = static_cast<char>(keys[b] | ks->keys[b]);
          any = true;
        }
        c = reinterpret_cast<XInputClass*>(reinterpret_cast<char*>(c) + c->length);
      }
      XFreeDeviceState(state);
    }
    XCloseDevice(dpy, dev);
  }
  XIFreeDeviceInfo(devices);
  return any;
}

// The keymap a state asks about: the hardware's, or every device's.
std::optional<std::array<char, 32>> keymapOf(CGEventSourceStateID state) {
  Display* dpy = display();
  if (!dpy) return std::nullopt;
  std::array<char, 32> keys{};
  if (state == kCGEventSourceStateHIDSystemState) {
    if (!hardwareKeymap(dpy, keys.data())) return std::nullopt;
  } else if (state == kCGEventSourceStateCombinedSessionState) {
    XQueryKeymap(dpy, keys.data());
  } else {
    return std::nullopt;  // a private state holds no keys
  }
  return keys;
}

}  // namespace

// ---- what common/platform.h's input calls ask of X11 (input.cpp chooses)

namespace lnx::x11 {

bool canPost() { return hasXTest(display()); }

void post(const CGEventRef& event) { postThroughXTest(event); }

// XTest while the keyboard focus is in the process's active window, checked
// with the server grabbed at the moment of posting. Otherwise the event goes
// by XSendEvent to the process's top-most window, which changes nothing the
// user sees and can reach no other application; GTK 3 and Firefox ignore
// such events (docs/linux.md).
void postToPid(pid_t pid, const CGEventRef& event) {
  Display* dpy = display();
  if (!isKeyboardEvent(event) || !dpy) return;
  bool down = event->type == kCGEventKeyDown;
  if (!down && releasing) {  // a stroke of ours: the server releases it
    postThroughXTest(event);
    return;
  }
  if (!down && sentTo) {
    sendBounded(dpy, *sentTo, event);
    sentTo.reset();
    return;
  }
  if (down && postThroughXTest(event, pid)) return;
  auto w = windowOfPid(dpy, pid);
  if (!w) return;  // no window: nowhere to deliver
  sendBounded(dpy, *w, event);
  if (down) sentTo = w;
}

// Any input: the XScreenSaver idle time (else the server's IDLETIME
// counter). Keyboard types: the idle counter of the master keyboard, which
// every key press and release resets; pointer types: that of the master
// pointer (motion, buttons and wheel). A server without per-device counters
// gives the any-input time for every type.
double secondsSinceLastEvent(CGEventType type) {
  Display* dpy = display();
  if (!dpy) return NAN;
  std::optional<double> s;
  bounded([&] {
    if (isKeyboardType(type)) s = masterIdleSeconds(dpy, XIMasterKeyboard);
    if (isPointerType(type)) s = masterIdleSeconds(dpy, XIMasterPointer);
    if (!s) s = anyIdleSeconds(dpy);
  });
  return s ? *s : NAN;
}

bool keyState(CGEventSourceStateID state, CGKeyCode key) {
  bool down = false;
  bounded([&] {
    auto keys = keymapOf(state);
    if (!keys) return;
    KeyCode kc = keycodeOf(display(), key);
    down = kc && isDown(keys->data(), kc);
  });
  return down;
}

CGEventFlags flagsState(CGEventSourceStateID state) {
  CGEventFlags flags = 0;
  bounded([&] {
    auto keys = keymapOf(state);
    if (keys) flags = flagsOfKeymap(display(), keys->data());
  });
  return flags;
}

// Nothing to grant on X11: watching works whenever the X server offers
// XInput 2.
bool canListen() { return display() && hasXi2(); }

}  // namespace lnx::x11
