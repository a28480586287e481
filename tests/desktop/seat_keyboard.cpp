// A keyboard for a headless sway session's seat, as a real session has one:
// a virtual keyboard (zwp_virtual_keyboard_manager_v1) with the backend's
// fixed US keymap, kept until the process is ended. Without any keyboard a
// wlroots seat offers clients none, so no window ever gets keyboard focus.
//
//   seat_keyboard      prints "ready" once the compositor has the keyboard
//                      and its keymap, then stays connected until killed
//
// Exit status 1 when the session offers no virtual keyboard (or its
// connection fails), with the reason on standard error.
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "evdev_keys.h"
#include "wl_connection.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

struct Globals {
  wl_seat* seat = nullptr;
  zwp_virtual_keyboard_manager_v1* manager = nullptr;
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* g = static_cast<Globals*>(data);
  if (!g->seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
    g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (!g->manager && std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    g->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  }
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};


int fail(const char* why) {
  std::fprintf(stderr, "seat_keyboard: %s\n", why);
  return 1;
}

}  // namespace

int main() {
  wl_display* d = wl_display_connect(nullptr);
  if (!d) return fail("cannot connect to the Wayland display");
  Globals g;
  wl_registry* registry = wl_display_get_registry(d);
  wl_registry_add_listener(registry, &kRegistryListener, &g);
  if (wl_display_roundtrip(d) < 0) return fail("the registry did not answer");
  if (!g.seat || !g.manager) return fail("no seat or no virtual keyboard manager in this session");
  zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g.manager, g.seat);
  const std::string& keymap = lnx::evdev::usKeymap();
  int fd = lnx::wl::keymapFd(keymap);
  if (!keyboard || fd < 0) return fail("cannot make the keyboard's keymap");
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 static_cast<uint32_t>(keymap.size() + 1));
  close(fd);  // sent: libwayland duplicated it
  if (wl_display_roundtrip(d) < 0) return fail("the compositor refused the keyboard");
  std::printf("ready\n");
  std::fflush(stdout);
  // Nothing more to say: the keyboard lives while the connection does.
  while (wl_display_dispatch(d) >= 0) {
  }
  return fail("the connection ended");
}
