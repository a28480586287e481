// The virtual keyboard: one connection to the session's socket (its peer
// checked to be this user's), the seat, a virtual keyboard with the fixed
// US keymap (evdev_keys.h), and each stroke as key and modifier requests
// ended by a round trip, so the compositor has them all before the process
// can end. wlroots takes a virtual keyboard's modifiers only from its
// modifiers requests, so one follows each modifier key.
#include "wl_post.h"

#include <unistd.h>
#include <wayland-client.h>

#include <cstring>
#include <vector>

#include "evdev_keys.h"
#include "linux.h"
#include "mutter_remote_desktop.h"
#include "session.h"
#include "wayland/kwin_fake_input.h"
#include "wl_connection.h"
#include "x11_input.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace lnx::wlpost {

namespace {

constexpr int kTimeoutMs = 1500;
constexpr uint32_t kKeymapFormatXkbV1 = 1;  // wl_keyboard.keymap_format xkb_v1
constexpr uint32_t kPressed = 1, kReleased = 0;

struct Globals {
  wl_seat* seat = nullptr;
  zwp_virtual_keyboard_manager_v1* manager = nullptr;
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* iface, uint32_t) {
  auto* g = static_cast<Globals*>(data);
  if (!g->seat && std::strcmp(iface, wl_seat_interface.name) == 0)
    g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (!g->manager && std::strcmp(iface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
    g->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

struct Keyboard {
  wl_display* display = nullptr;  // null: no virtual keyboard in this session
  zwp_virtual_keyboard_v1* keyboard = nullptr;
};

// The connection and the keyboard, made once per run; kept open so that
// the compositor does not see the keyboard go before the keys.
Keyboard& keyboard() {
  static Keyboard* k = [] {
    auto* out = new Keyboard();  // lives for the whole process
    wl_display* d = wl::connectSession();
    if (!d) return out;
    Globals g;
    wl_registry* registry = wl_display_get_registry(d);
    int64_t deadline = wl::monotonicMs() + kTimeoutMs;
    bool ok =
        registry && wl_registry_add_listener(registry, &kRegistryListener, &g) == 0 && wl::roundTrip(d, deadline);
    if (ok && g.manager && g.seat) {
      out->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g.manager, g.seat);
      const std::string& keymap = evdev::usKeymap();
      int kfd = wl::keymapFd(keymap);
      if (out->keyboard && kfd >= 0) {
        zwp_virtual_keyboard_v1_keymap(out->keyboard, kKeymapFormatXkbV1, kfd,
                                       static_cast<uint32_t>(keymap.size() + 1));
        close(kfd);  // sent: libwayland duplicated it
        if (wl::roundTrip(d, deadline)) {
          out->display = d;
          return out;
        }
      }
      if (kfd >= 0 && !out->keyboard) close(kfd);
    }
    wl_display_disconnect(d);  // the proxies go with the connection
    out->keyboard = nullptr;
    return out;
  }();
  return *k;
}

}  // namespace

Route route() {
  static const Route r = [] {
    if (!session::current().wayland()) return Route::none;
    // A compositor that offers the keyboard but refuses ours leaves uinput.
    // KWin offers no virtual keyboard: its fake input first, without a
    // connection (a round trip there took 50-70 ms) to look for one.
    bool kwin = session::current().compositor == session::Compositor::kwin;
    if (kwin && kwinfake::available()) return Route::fakeInput;
    if (!kwin && keyboard().display) return Route::virtualKeyboard;
    if (uinputAvailable()) return Route::uinput;
    if (session::current().compositor == session::Compositor::mutter && mutterrd::available())
      return Route::remoteDesktop;
    return Route::none;
  }();
  return r;
}

bool stroke(uint16_t code, CGEventFlags flags) {
  switch (route()) {
    case Route::none: return false;
    case Route::uinput: return uinputStroke(code, flags);
    case Route::remoteDesktop: return mutterrd::stroke(code, flags);
    case Route::fakeInput: return kwinfake::stroke(code, flags);
    case Route::virtualKeyboard: break;
  }
  Keyboard& k = keyboard();
  uint32_t t = static_cast<uint32_t>(wl::monotonicMs());
  CGEventFlags held = 0;
  std::vector<CGEventFlags> pressed;
  for (CGEventFlags flag : {kCGEventFlagMaskCommand, kCGEventFlagMaskControl, kCGEventFlagMaskAlternate,
                            kCGEventFlagMaskShift}) {
    if (!(flags & flag)) continue;
    zwp_virtual_keyboard_v1_key(k.keyboard, t, evdev::modifierCodeOf(flag), kPressed);
    held |= flag;
    zwp_virtual_keyboard_v1_modifiers(k.keyboard, evdev::xkbMaskOfFlags(held), 0, 0, 0);
    pressed.push_back(flag);
  }
  zwp_virtual_keyboard_v1_key(k.keyboard, t, code, kPressed);
  zwp_virtual_keyboard_v1_key(k.keyboard, t, code, kReleased);
  for (auto it = pressed.rbegin(); it != pressed.rend(); ++it) {
    zwp_virtual_keyboard_v1_key(k.keyboard, t, evdev::modifierCodeOf(*it), kReleased);
    held &= ~*it;
    zwp_virtual_keyboard_v1_modifiers(k.keyboard, evdev::xkbMaskOfFlags(held), 0, 0, 0);
  }
  return wl::roundTrip(k.display, wl::monotonicMs() + kTimeoutMs);
}

void post(const CGEventRef& event, std::optional<pid_t> onlyTo) {
  // The whole stroke goes with the key-down; its key-up has nothing left to do.
  if (!event || event->type != kCGEventKeyDown) return;
  auto vk = static_cast<CGKeyCode>(CGEventGetIntegerValueField(event, kCGKeyboardEventKeycode));
  std::optional<uint16_t> code = evdev::codeOfNative(vk);
  if (!code) return;
  // Only while the process's window has the focus: a compositor has no way
  // to send keys to a window in the back.
  if (onlyTo && lnx::activeWindowPid() != *onlyTo) return;
  stroke(*code, event->flags);
}

}  // namespace lnx::wlpost
