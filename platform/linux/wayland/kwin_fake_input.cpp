// KWin's fake input (kwin_fake_input.h): one connection to the session's
// socket (its peer checked to be this user's), the global bound at
// version 4 (keyboard_key), authenticated, and each stroke's steps ended by
// a round trip so that KWin has them all before the process can end.
#include "wayland/kwin_fake_input.h"

#include <wayland-client.h>

#include <cstring>

#include "evdev/key_stroke.h"
#include "wayland/connection.h"
#include "fake-input-client-protocol.h"

namespace lnx::kwinfake {

namespace {

constexpr int kTimeoutMs = 1500;
constexpr uint32_t kVersion = 4;  // keyboard_key
constexpr uint32_t kPressed = 1, kReleased = 0;

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* iface, uint32_t version) {
  auto** out = static_cast<org_kde_kwin_fake_input**>(data);
  if (!*out && version >= kVersion && std::strcmp(iface, org_kde_kwin_fake_input_interface.name) == 0)
    *out = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, kVersion));
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

struct FakeInput {
  wl_display* display = nullptr;  // null: not offered to this process
  org_kde_kwin_fake_input* input = nullptr;
};

FakeInput& fakeInput() {
  static FakeInput* f = [] {
    auto* out = new FakeInput();  // lives for the whole process
    wl_display* d = wl::connectSession();
    if (!d) return out;
    wl_registry* registry = wl_display_get_registry(d);
    int64_t deadline = wl::monotonicMs() + kTimeoutMs;
    org_kde_kwin_fake_input* input = nullptr;
    if (registry && wl_registry_add_listener(registry, &kRegistryListener, &input) == 0 &&
        wl::roundTrip(d, deadline) && input) {
      org_kde_kwin_fake_input_authenticate(input, "deskhand", "posts the keys a program was asked to post");
      if (wl::roundTrip(d, deadline)) {
        out->display = d;
        out->input = input;
        return out;
      }
    }
    wl_display_disconnect(d);  // the proxies go with the connection
    return out;
  }();
  return *f;
}

}  // namespace

bool available() { return fakeInput().display != nullptr; }

bool stroke(uint16_t code, CGEventFlags flags) {
  FakeInput& f = fakeInput();
  if (!f.display) return false;
  for (const evdev::KeyStep& s : evdev::strokeSteps(code, flags))
    org_kde_kwin_fake_input_keyboard_key(f.input, s.code, s.pressed ? kPressed : kReleased);
  return wl::roundTrip(f.display, wl::monotonicMs() + kTimeoutMs);
}

}  // namespace lnx::kwinfake
