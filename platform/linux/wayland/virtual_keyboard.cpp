// The compositor's virtual keyboard (wlroots' zwp_virtual_keyboard_v1): one
// connection to the session's socket (its peer checked to be this user's),
// the seat, a virtual keyboard with the fixed
// US keymap (evdev/keys.h), and each stroke as key and modifier requests
// ended by a round trip, so the compositor has them all before the process
// can end. wlroots takes a virtual keyboard's modifiers only from its
// modifiers requests, so one follows each modifier key.
#include "wayland/virtual_keyboard.h"

#include <unistd.h>
#include <wayland-client.h>

#include <cstring>
#include <vector>

#include "evdev/keys.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wayland/connection.h"

namespace lnx::vkbd {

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

bool available() { return keyboard().display != nullptr; }

bool stroke(uint16_t code, CGEventFlags flags) {
  if (!available()) return false;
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

}  // namespace lnx::vkbd
