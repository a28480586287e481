// The calls of org.gnome.Mutter.RemoteDesktop (its interface as Mutter 43
// introspects it: CreateSession() -> o on /org/gnome/Mutter/RemoteDesktop;
// the session's Start(), Stop(), NotifyKeyboardKeycode(u code, b pressed)
// with Linux key codes, which Mutter maps through the seat's keymap).
//
// Measured on Mutter 43.8 (docs/linux.md): while no other keyboard is on
// the seat, the first key event of a new session only brings its keyboard
// up and the clients need a few milliseconds to take it; events before
// that are lost (after that first key, 4 strokes of 8 arrived whole with no
// wait, 8 of 8 from 5 ms on). So each stroke starts with a key that has no
// symbol in any layout (KEY_UNKNOWN) and a short wait. Mutter refuses a release of a key the session has not pressed,
// and ends the sessions of a client that leaves the bus.
#include "mutter_remote_desktop.h"

#include <time.h>

#include <string>
#include <vector>

#include "bus_client.h"
#include "key_stroke.h"
#include "session.h"

namespace lnx {
bus::Connection* sessionBus();  // atspi_core.cpp
}

namespace lnx::mutterrd {

namespace {

constexpr const char* kService = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kPath = "/org/gnome/Mutter/RemoteDesktop";
constexpr const char* kIface = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kSessionIface = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr int kCallTimeoutMs = 1000;
constexpr uint16_t kWakeCode = 240;  // KEY_UNKNOWN: no keysym, nothing happens where it lands
// The wait after the first key: 6 times what was measured to suffice.
constexpr long kSettleNanos = 30'000'000;

bus::Message sessionCall(const std::string& path, const char* member) {
  return bus::Message::call(kService, path, kSessionIface, member);
}

bus::Message keyCall(const std::string& path, uint16_t code, bool pressed) {
  bus::Message m = sessionCall(path, "NotifyKeyboardKeycode");
  m.u32(code).boolean(pressed);
  return m;
}

// The session Mutter made, when its reply names one of its sessions.
std::string createSession(bus::Connection& c) {
  bus::Reply r = c.call(bus::Message::call(kService, kPath, kIface, "CreateSession"), kCallTimeoutMs);
  if (r.outcome != bus::Outcome::ok) return {};
  bus::Reader rd(r.message);
  std::string path = rd.str();
  const std::string under = std::string(kPath) + "/";
  if (!rd.ok() || path.size() <= under.size() || path.compare(0, under.size(), under) != 0) return {};
  return path;
}

bool allOk(const std::vector<bus::Reply>& replies) {
  for (const bus::Reply& r : replies)
    if (r.outcome != bus::Outcome::ok) return false;
  return !replies.empty();
}

void settle() {
  timespec ts{0, kSettleNanos};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace

bool available() {
  return !session::ownedBusNames({kService}).empty();
}

bool stroke(uint16_t code, CGEventFlags flags) {
  bus::Connection* c = lnx::sessionBus();
  if (!c) return false;
  std::string path = createSession(*c);
  if (path.empty()) return false;
  // Each batch goes at once; Mutter takes one client's calls in order.
  std::vector<bus::Message> wake = {sessionCall(path, "Start"), keyCall(path, kWakeCode, true),
                                    keyCall(path, kWakeCode, false)};
  bool woke = allOk(c->batch(wake, kCallTimeoutMs));
  if (woke) settle();
  std::vector<bus::Message> keys;
  if (woke)
    for (const evdev::KeyStep& s : evdev::strokeSteps(code, flags)) keys.push_back(keyCall(path, s.code, s.pressed));
  keys.push_back(sessionCall(path, "Stop"));  // whatever happened before
  return allOk(c->batch(keys, kCallTimeoutMs)) && woke;
}

}  // namespace lnx::mutterrd
