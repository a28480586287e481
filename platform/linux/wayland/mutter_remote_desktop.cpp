// A stroke through org.gnome.Mutter.RemoteDesktop (its calls in
// bus/desktop_calls.cpp; its interface as Mutter 43 introspects it: CreateSession() -> o on /org/gnome/Mutter/RemoteDesktop;
// the session's Start(), Stop(), NotifyKeyboardKeycode(u code, b pressed)
// with Linux key codes, which Mutter maps through the seat's keymap).
//
// Measured on Mutter 43.8 (docs/linux.md): while no other keyboard is on
// the seat, the first key event of a new session only brings its keyboard
// up and the clients need a few milliseconds to take it; events before
// that are lost (after that first key, 4 strokes of 8 arrived whole with no
// wait, 8 of 8 from 5 ms on). So each stroke starts with a key that has no
// symbol in any layout (KEY_UNKNOWN) and a short wait. Mutter refuses a
// release of a key the session has not pressed, and ends the sessions of a
// client that leaves the bus.
#include "wayland/mutter_remote_desktop.h"

#include <time.h>

#include <string>
#include <vector>

#include "bus/client.h"
#include "bus/desktop_calls.h"
#include "evdev/key_stroke.h"
#include "session.h"

namespace lnx {
bus::Connection* sessionBus();  // atspi/core.cpp
}

namespace lnx::mutterrd {

namespace {

constexpr int kCallTimeoutMs = 1000;
constexpr uint16_t kWakeCode = 240;  // KEY_UNKNOWN: no keysym, nothing happens where it lands
// The wait after the first key: 6 times what was measured to suffice.
constexpr long kSettleNanos = 30'000'000;
// A frame of the shell's 60 Hz monitor, and some.
constexpr long kFrameNanos = 20'000'000;

bool allOk(const std::vector<bus::Reply>& replies) {
  for (const bus::Reply& r : replies)
    if (r.outcome != bus::Outcome::ok) return false;
  return !replies.empty();
}

void settle(long nanos = kSettleNanos) {
  timespec ts{0, nanos};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace

bool available() {
  return !session::ownedBusNames({desktop::kRemoteDesktopName}).empty();
}

bool stroke(uint16_t code, CGEventFlags flags) {
  bus::Connection* c = lnx::sessionBus();
  if (!c) return false;
  auto created = desktop::remoteDesktopCreateReply(c->call(desktop::remoteDesktopCreateCall(), kCallTimeoutMs));
  if (!created) return false;
  const std::string& path = *created;
  // Each batch goes at once; Mutter takes one client's calls in order.
  std::vector<bus::Message> wake = {desktop::remoteSessionCall(path, "Start"), desktop::remoteKeyCall(path, kWakeCode, true),
                                    desktop::remoteKeyCall(path, kWakeCode, false)};
  bool woke = allOk(c->batch(wake, kCallTimeoutMs));
  if (woke) settle();
  std::vector<bus::Message> keys;
  bool sent = woke;
  if (woke) {
    // GNOME Shell takes the session's events a frame at a time: a modifier
    // pressed and released within one frame never reached a GTK client as
    // held (Control+A typed "a"). The key goes in a frame of its own.
    auto steps = evdev::strokeSteps(code, flags);
    for (size_t k = 0; k < steps.size(); ++k) {
      keys.push_back(desktop::remoteKeyCall(path, steps[k].code, steps[k].pressed));
      bool edge = k + 1 < steps.size() && (steps[k].code != code) != (steps[k + 1].code != code);
      if (edge) {
        sent = allOk(c->batch(keys, kCallTimeoutMs)) && sent;
        keys.clear();
        settle(kFrameNanos);
      }
    }
  }
  keys.push_back(desktop::remoteSessionCall(path, "Stop"));  // whatever happened before
  return allOk(c->batch(keys, kCallTimeoutMs)) && sent;
}

}  // namespace lnx::mutterrd
