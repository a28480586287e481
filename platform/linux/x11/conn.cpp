// The bounded X connections of x11_conn.h. A watchdog thread ends a
// section that overran its bound by shutting the connections' sockets for
// reading: Xlib's wait then ends with a broken connection, its I/O error
// handler runs, and that handler jumps back to the section's start. A
// connection is never used again after that.
#include "x11/conn.h"

#include <sys/socket.h>

#include <atomic>
#include <iterator>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lnx::x11 {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::nanoseconds bound() {
  return std::chrono::nanoseconds(static_cast<int64_t>(kBoundSeconds * 1e9));
}

struct Watchdog {
  std::mutex m;
  std::condition_variable cv;
  std::vector<int> fds;  // every connection's socket
  bool armed = false;
  bool timing = false;  // the thread waits for a deadline (not for a section to start)
  uint64_t generation = 0;
  Clock::time_point deadline;
};

// Both live for the whole process: the watchdog thread may still hold them
// while the process ends.
Watchdog& watchdog() {
  static Watchdog* w = new Watchdog();
  return *w;
}

std::atomic<bool> gone{false};
detail::Section* current = nullptr;

// Sections do not wake the thread as they start and end (two context
// switches each, most of a short run's cost): it is woken only to start
// timing, then sleeps until the deadline of the section it saw; a section
// that ended by then needs nothing, and one that started since has a later
// deadline, which it sleeps until next.
void watch() {
  Watchdog& w = watchdog();
  std::unique_lock lock(w.m);
  for (;;) {
    w.timing = false;
    w.cv.wait(lock, [&] { return w.armed; });
    w.timing = true;
    while (w.armed) {
      uint64_t gen = w.generation;
      Clock::time_point until = w.deadline;
      while (w.armed && w.generation == gen && Clock::now() < until) w.cv.wait_until(lock, until);
      if (!w.armed || w.generation != gen) continue;
      // The server did not answer within the bound: break every connection,
      // so the waiting call returns, and never wait for the server again
      // (every later section answers false without the thread).
      gone = true;
      for (int fd : w.fds) shutdown(fd, SHUT_RD);
      return;
    }
  }
}

// The thread that opens the first connection goes on as the watchdog (a
// thread fewer to start: a short run's costliest system call); once open
// failed to answer, no section runs and no watchdog is needed.
bool watchdogStarted = false;

int ignoreError(Display*, XErrorEvent*) { return 0; }

// A broken connection: back to the section that made the call. Outside a
// section (which the backend does not do) there is nowhere to go back to.
int brokenConnection(Display*) {
  gone = true;
  if (current) siglongjmp(current->env, 1);
  return 0;
}

void installHandlers() {
  static bool done = false;
  if (done) return;
  done = true;
  XSetErrorHandler(ignoreError);
  XSetIOErrorHandler(brokenConnection);
}

struct Opening {
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  Display* dpy = nullptr;
};

}  // namespace

bool serverAlive() { return !gone; }

Display* openDisplay() {
  if (gone) return nullptr;
  installHandlers();
  // XOpenDisplay waits for the server's answer without end, and its socket
  // is not known before it returns: it runs on a thread of its own, left
  // behind when the server does not answer in time.
  auto opening = std::make_shared<Opening>();
  bool thenWatch = !watchdogStarted;
  watchdogStarted = true;
  std::thread([opening, thenWatch] {
    Display* d = XOpenDisplay(nullptr);
    {
      std::lock_guard lock(opening->m);
      opening->dpy = d;
      opening->finished = true;
      opening->cv.notify_all();
    }
    if (thenWatch) watch();
  }).detach();
  std::unique_lock lock(opening->m);
  if (!opening->cv.wait_for(lock, bound(), [&] { return opening->finished; })) {
    gone = true;
    return nullptr;
  }
  if (opening->dpy) {
    Watchdog& w = watchdog();
    std::lock_guard wl(w.m);
    w.fds.push_back(ConnectionNumber(opening->dpy));
  }
  return opening->dpy;
}

// The atoms the workspace and posting read or write, asked for in one round
// trip when the shared connection opens: Xlib keeps them, so each later
// XInternAtom of one is answered without asking the server (a round trip
// each otherwise; a front-window check needs two, a stroke three).
const char* const kKnownAtoms[] = {
    "_NET_ACTIVE_WINDOW",  "_NET_WM_PID",          "_NET_CLIENT_LIST",         "_NET_CLIENT_LIST_STACKING",
    "_NET_WM_NAME",        "_NET_WM_WINDOW_TYPE",  "_NET_WM_WINDOW_TYPE_NORMAL", "_GTK_FRAME_EXTENTS",
    "_GTK_APPLICATION_ID", "_DESKHAND_XTEST_POSTER",
};

Display* sharedDisplay() {
  static Display* d = [] {
    Display* dpy = openDisplay();
    if (dpy)
      bounded([&] {
        Atom atoms[std::size(kKnownAtoms)];
        XInternAtoms(dpy, const_cast<char**>(kKnownAtoms), static_cast<int>(std::size(kKnownAtoms)), False, atoms);
      });
    return dpy;
  }();
  return d;
}

namespace {

// Reads property `name` of `w` within a bounded section and hands its items
// to `take` when they come in `format` (8 or 32); X errors leave nothing.
template <typename Take>
void readProperty(Display* dpy, Window w, const char* name, Atom type, int format, Take take) {
  if (!dpy) return;
  bounded([&] {
    Atom actual;
    int got = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 4096, False, type, &actual, &got, &n,
                           &after, &data) == Success &&
        data && got == format)
      take(data, n);
    if (data) XFree(data);
  });
}

}  // namespace

std::vector<unsigned long> property32(Display* dpy, Window w, const char* name, Atom type) {
  std::vector<unsigned long> out;
  readProperty(dpy, w, name, type, 32, [&](unsigned char* data, unsigned long n) {
    auto* longs = reinterpret_cast<unsigned long*>(data);
    out.assign(longs, longs + n);
  });
  return out;
}

std::optional<std::string> propertyText(Display* dpy, Window w, const char* name) {
  std::optional<std::string> out;
  readProperty(dpy, w, name, AnyPropertyType, 8,
               [&](unsigned char* data, unsigned long n) { out = std::string(reinterpret_cast<char*>(data), n); });
  return out;
}

namespace detail {

bool inSection() { return current != nullptr; }

// Not inlined: a section lives in its caller's frame until leave or failed
// clears `current`.
[[gnu::noinline]] bool enter(Section* s) {
  if (gone) return false;
  Watchdog& w = watchdog();
  bool wake = false;
  {
    std::lock_guard lock(w.m);
    w.armed = true;
    ++w.generation;
    w.deadline = Clock::now() + bound();
    wake = !w.timing;
  }
  if (wake) w.cv.notify_all();
  current = s;
  return true;
}

void leave(Section*) {
  current = nullptr;
  Watchdog& w = watchdog();
  std::lock_guard lock(w.m);
  w.armed = false;
}

void failed(Section* s) {
  gone = true;
  leave(s);
}

}  // namespace detail

}  // namespace lnx::x11
