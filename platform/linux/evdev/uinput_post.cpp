// Posting through uinput: a keyboard device of this process's own, named
// kPostDeviceName and our pid so that a watcher reading the devices can
// name the poster. The stroke goes in one write; the kernel releases what
// a device holds when it is destroyed, so even SIGKILL leaves nothing held.
#include "evdev/uinput_post.h"

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "evdev/decode.h"
#include "evdev/keys.h"

namespace lnx::evdev {

namespace {

constexpr const char* kUinputPath = "/dev/uinput";
// A new device reaches the compositor through udev and libinput some time
// after it is made; keys sent before that are lost. Not measured here
// (this machine's kernel has no uinput): a wait long enough for udev.
constexpr useconds_t kDeviceSettleMicros = 200000;

void add(std::vector<input_event>& out, uint16_t type, uint16_t code, int32_t value) {
  input_event e{};
  e.type = type;
  e.code = code;
  e.value = value;
  out.push_back(e);
}

void key(std::vector<input_event>& out, uint16_t code, bool down) {
  add(out, EV_KEY, code, down ? 1 : 0);
  add(out, EV_SYN, SYN_REPORT, 0);
}

int makeDevice() {
  int fd = open(kUinputPath, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  bool ok = ioctl(fd, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(fd, UI_SET_EVBIT, EV_SYN) == 0;
  for (const evdev::KeyRow& r : evdev::keyRows()) ok = ok && ioctl(fd, UI_SET_KEYBIT, r.code) == 0;
  uinput_setup setup{};
  setup.id.bustype = BUS_VIRTUAL;
  std::snprintf(setup.name, sizeof setup.name, "%s%d", evdev::kPostDeviceName, static_cast<int>(getpid()));
  ok = ok && ioctl(fd, UI_DEV_SETUP, &setup) == 0 && ioctl(fd, UI_DEV_CREATE) == 0;
  if (!ok) {
    close(fd);
    return -1;
  }
  usleep(kDeviceSettleMicros);
  return fd;
}

}  // namespace

bool uinputAvailable() {
  return access(kUinputPath, W_OK) == 0;
}

bool uinputStroke(uint16_t code, CGEventFlags flags) {
  static const int fd = makeDevice();  // one device for the run
  if (fd < 0) return false;
  std::vector<input_event> events;
  std::vector<uint16_t> mods;
  for (CGEventFlags flag : {kCGEventFlagMaskCommand, kCGEventFlagMaskControl, kCGEventFlagMaskAlternate,
                            kCGEventFlagMaskShift})
    if (flags & flag) mods.push_back(evdev::modifierCodeOf(flag));
  for (uint16_t m : mods) key(events, m, true);
  key(events, code, true);
  key(events, code, false);
  for (auto it = mods.rbegin(); it != mods.rend(); ++it) key(events, *it, false);
  const char* p = reinterpret_cast<const char*>(events.data());
  size_t left = events.size() * sizeof(input_event);
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace lnx::evdev
