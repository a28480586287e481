// A keyboard and a pointer for a headless sway session's seat, as a real
// session has them: a virtual keyboard (zwp_virtual_keyboard_manager_v1) with
// the backend's fixed US keymap and a virtual pointer
// (zwlr_virtual_pointer_manager_v1), kept until the process is ended. Without
// any keyboard a wlroots seat offers clients none, so no window ever gets
// keyboard focus; without a pointer nothing can click a Wayland window.
// Under KWin, which offers neither, the same commands go through KWin's fake
// input (org_kde_kwin_fake_input, version 4), which KWin offers this program
// once a desktop file grants it (the harness's session writes one).
//
//   seat_keyboard WIDTH HEIGHT   prints "ready" once the compositor has both
//                                devices, then reads commands on standard input,
//                                one a line, and answers each with "ok" once the
//                                compositor has taken it:
//     move X Y                   the pointer to (X, Y) of the WIDTHxHEIGHT output
//     click X Y                  the same, then the left button pressed and
//                                released
//     key CODE                   the evdev key CODE pressed and released
//
// At the end of standard input the devices stay until the process is ended.
// Exit status 1 when the session offers no virtual keyboard or pointer (or
// its connection fails), with the reason on standard error.
#include <poll.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "evdev/keys.h"
#include "wayland/connection.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "fake-input-client-protocol.h"

namespace {

constexpr uint32_t kButtonLeft = 0x110;  // BTN_LEFT (linux/input-event-codes.h)

struct Globals {
  wl_seat* seat = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
  zwlr_virtual_pointer_manager_v1* pointers = nullptr;
  org_kde_kwin_fake_input* fake = nullptr;
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* g = static_cast<Globals*>(data);
  if (!g->seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
    g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (!g->keyboards && std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    g->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  } else if (!g->pointers && std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    g->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  } else if (!g->fake && version >= 4 && std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
    g->fake = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
  }
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

int fail(const char* why) {
  std::fprintf(stderr, "seat_keyboard: %s\n", why);
  return 1;
}

uint32_t nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

bool parseUint(const char* s, uint32_t limit, uint32_t& out) {
  char* end = nullptr;
  unsigned long v = std::strtoul(s, &end, 10);
  if (end == s || *end || v >= limit) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

struct Seat {
  zwp_virtual_keyboard_v1* keyboard;
  zwlr_virtual_pointer_v1* pointer;
  uint32_t width, height;
  org_kde_kwin_fake_input* fake;  // KWin's, instead of both
  wl_display* display;
};

// The same command through KWin's fake input.
bool performFake(const Seat& s, const char* verb, bool point, uint32_t x, uint32_t y, bool key) {
  if (point) {
    // Each event taken before the next: a release KWin took with the
    // press left the button held for the next motion (a drag).
    org_kde_kwin_fake_input_pointer_motion_absolute(s.fake, wl_fixed_from_int(static_cast<int>(x)),
                                                    wl_fixed_from_int(static_cast<int>(y)));
    if (verb[0] == 'm') return true;
    if (wl_display_roundtrip(s.display) < 0) return false;
    org_kde_kwin_fake_input_button(s.fake, kButtonLeft, WL_POINTER_BUTTON_STATE_PRESSED);
    if (wl_display_roundtrip(s.display) < 0) return false;
    org_kde_kwin_fake_input_button(s.fake, kButtonLeft, WL_POINTER_BUTTON_STATE_RELEASED);
    return true;
  }
  if (key) {
    org_kde_kwin_fake_input_keyboard_key(s.fake, x, WL_KEYBOARD_KEY_STATE_PRESSED);
    org_kde_kwin_fake_input_keyboard_key(s.fake, x, WL_KEYBOARD_KEY_STATE_RELEASED);
    return true;
  }
  return false;
}

// One command line; false when it is not one.
bool perform(const Seat& s, const std::string& line) {
  char verb[8] = {}, a[16] = {}, b[16] = {};
  int n = std::sscanf(line.c_str(), "%7s %15s %15s", verb, a, b);
  uint32_t x = 0, y = 0;
  bool point = n == 3 && parseUint(a, s.width, x) && parseUint(b, s.height, y);
  if (s.fake) {
    point = point && (std::strcmp(verb, "move") == 0 || std::strcmp(verb, "click") == 0);
    bool key = !point && n == 2 && std::strcmp(verb, "key") == 0 && parseUint(a, 0x300, x);
    return performFake(s, verb, point, x, y, key);
  }
  if (point && (std::strcmp(verb, "move") == 0 || std::strcmp(verb, "click") == 0)) {
    zwlr_virtual_pointer_v1_motion_absolute(s.pointer, nowMs(), x, y, s.width, s.height);
    zwlr_virtual_pointer_v1_frame(s.pointer);
    if (verb[0] == 'm') return true;
    zwlr_virtual_pointer_v1_button(s.pointer, nowMs(), kButtonLeft, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(s.pointer);
    zwlr_virtual_pointer_v1_button(s.pointer, nowMs(), kButtonLeft, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(s.pointer);
    return true;
  }
  if (n == 2 && std::strcmp(verb, "key") == 0 && parseUint(a, 0x300, x)) {
    zwp_virtual_keyboard_v1_key(s.keyboard, nowMs(), x, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(s.keyboard, nowMs(), x, WL_KEYBOARD_KEY_STATE_RELEASED);
    return true;
  }
  return false;
}

}  // namespace

// Answers the commands on standard input until the process is ended.
static int serve(wl_display* d, const Seat& s);

int main(int argc, char** argv) {
  uint32_t width = 0, height = 0;
  if (argc != 3 || !parseUint(argv[1], 1u << 16, width) || !parseUint(argv[2], 1u << 16, height) || !width ||
      !height) {
    std::fprintf(stderr, "usage: seat_keyboard WIDTH HEIGHT\n");
    return 2;
  }
  wl_display* d = wl_display_connect(nullptr);
  if (!d) return fail("cannot connect to the Wayland display");
  Globals g;
  wl_registry* registry = wl_display_get_registry(d);
  wl_registry_add_listener(registry, &kRegistryListener, &g);
  if (wl_display_roundtrip(d) < 0) return fail("the registry did not answer");
  if (g.fake && !(g.keyboards && g.pointers)) {
    Seat s{nullptr, nullptr, width, height, g.fake, d};
    org_kde_kwin_fake_input_authenticate(g.fake, "deskhand tests", "the desktop cases' seat");
    if (wl_display_roundtrip(d) < 0) return fail("the compositor refused the fake input");
    return serve(d, s);
  }
  if (!g.seat || !g.keyboards || !g.pointers) return fail("no seat, virtual keyboard or virtual pointer here");
  Seat s{zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g.keyboards, g.seat),
         zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.pointers, g.seat), width, height, nullptr, d};
  const std::string& keymap = lnx::evdev::usKeymap();
  int fd = lnx::wl::keymapFd(keymap);
  if (!s.keyboard || !s.pointer || fd < 0) return fail("cannot make the devices or the keyboard's keymap");
  zwp_virtual_keyboard_v1_keymap(s.keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 static_cast<uint32_t>(keymap.size() + 1));
  close(fd);  // sent: libwayland duplicated it
  if (wl_display_roundtrip(d) < 0) return fail("the compositor refused the devices");
  return serve(d, s);
}

static int serve(wl_display* d, const Seat& s) {
  std::printf("ready\n");
  std::fflush(stdout);
  // The devices live while the connection does; commands come on stdin.
  std::string pending;
  pollfd fds[2] = {{wl_display_get_fd(d), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  bool input = true;
  for (;;) {
    if (wl_display_flush(d) < 0) return fail("the connection ended");
    if (poll(fds, input ? 2 : 1, -1) < 0) continue;
    if (fds[0].revents && wl_display_dispatch(d) < 0) return fail("the connection ended");
    if (!input || !fds[1].revents) continue;
    char buf[256];
    ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
    if (got <= 0) {
      input = false;  // no more commands: keep the devices for the session
      continue;
    }
    pending.append(buf, static_cast<size_t>(got));
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
      bool ok = perform(s, pending.substr(0, nl));
      if (ok && wl_display_roundtrip(d) < 0) return fail("the connection ended");
      std::printf(ok ? "ok\n" : "bad command\n");
      std::fflush(stdout);
    }
  }
}
