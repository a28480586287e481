// Watching input devices: each /dev/input/event* that opens for reading is
// a source of the run loop, and so is an inotify watch on /dev/input for
// devices that appear later (udev makes the node, then gives it its
// group). Events become native events by evdev/decode.h; their posting
// process (field 41) is 0 for hardware, the process a device of ours
// names (kPostDeviceName), else kUnknownPosterPid for a device some
// process made (a node under /sys/devices/virtual).
#include "evdev/watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

#include "evdev/decode.h"
#include "evdev/keys.h"
#include "event.h"
#include "event_loop.h"

namespace lnx::evdev {

namespace {

constexpr const char* kInputDir = "/dev/input";

struct Device {
  int fd = -1;
  int64_t poster = 0;
  bool made = false;  // made by a process (uinput), not hardware
  Frame frame;
};

struct Watch {
  std::map<std::string, Device> devices;  // by node name (event3)
  Shared shared;
  int inotifyFd = -1;
};

Watch& watch() {
  static Watch* w = new Watch();  // lives for the whole process
  return *w;
}

bool isEventNode(const char* name) {
  if (std::strncmp(name, "event", 5) != 0 || !name[5]) return false;
  for (const char* p = name + 5; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

std::string deviceName(int fd) {
  char name[256] = {};
  if (ioctl(fd, EVIOCGNAME(sizeof name - 1), name) < 0) return "";
  return name;
}

// A device some process made sits under /sys/devices/virtual.
bool isMade(const std::string& node) {
  char target[PATH_MAX] = {};
  std::string link = "/sys/class/input/" + node + "/device";
  if (!realpath(link.c_str(), target)) return false;
  return std::strstr(target, "/devices/virtual/") != nullptr;
}

template <size_t N>
bool bitSet(const std::array<uint8_t, N>& bits, unsigned bit) {
  return bit / 8 < N && ((bits[bit / 8] >> (bit % 8)) & 1);
}

std::array<uint8_t, KEY_MAX / 8 + 1> keyBits(int fd) {
  std::array<uint8_t, KEY_MAX / 8 + 1> bits{};
  if (ioctl(fd, EVIOCGKEY(sizeof bits), bits.data()) < 0) bits.fill(0);
  return bits;
}

// The modifiers, buttons and lock a device holds as it is added.
void noteHeld(Watch& w, int fd) {
  auto keys = keyBits(fd);
  for (unsigned code = 0; code <= KEY_MAX; ++code) {
    if (!bitSet(keys, code)) continue;
    CGEventFlags flag = flagOfCode(static_cast<uint16_t>(code));
    if (flag && flag != 0x10000) w.shared.modifiersDown.insert(static_cast<uint16_t>(code));
    if (nativeButtonOf(static_cast<uint16_t>(code))) w.shared.buttonsDown.insert(static_cast<uint16_t>(code));
  }
  std::array<uint8_t, LED_MAX / 8 + 1> leds{};
  if (ioctl(fd, EVIOCGLED(sizeof leds), leds.data()) >= 0 && bitSet(leds, LED_CAPSL)) w.shared.capsLocked = true;
}

void deliver(const Decoded& d, int64_t poster) {
  auto event = std::make_shared<CGEventImpl>();
  event->type = d.type;
  event->flags = d.flags;
  if (d.key) event->fields[kCGKeyboardEventKeycode] = *d.key;
  if (d.button) event->fields[kCGMouseEventButtonNumber] = *d.button;
  event->fields[kCGEventSourceUnixProcessID] = poster;
  lnx::eventLoop().deliver(event->type, [&event] { return std::make_shared<CGEventImpl>(*event); });
}

void closeDevice(const std::string& node) {
  Watch& w = watch();
  auto it = w.devices.find(node);
  if (it == w.devices.end()) return;
  lnx::eventLoop().removeFdSource(it->second.fd);
  close(it->second.fd);
  w.devices.erase(it);
}

void readDevice(const std::string& node) {
  Watch& w = watch();
  for (;;) {
    auto it = w.devices.find(node);
    if (it == w.devices.end()) return;
    input_event events[64];
    ssize_t n = read(it->second.fd, events, sizeof events);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0 || errno != EAGAIN) closeDevice(node);  // the device went away
      return;
    }
    int64_t poster = it->second.poster;
    for (size_t i = 0; i < static_cast<size_t>(n) / sizeof(input_event); ++i) {
      auto found = w.devices.find(node);  // a handler may not close it, but look again
      if (found == w.devices.end()) return;
      for (const Decoded& d : decode(w.shared, found->second.frame, events[i].type, events[i].code, events[i].value))
        deliver(d, poster);
    }
  }
}

// Opens a node if it is an event device this process may read; true when
// it is (now) watched.
bool addDevice(const std::string& node, bool toLoop) {
  Watch& w = watch();
  if (w.devices.count(node)) return true;
  std::string path = std::string(kInputDir) + "/" + node;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int version = 0;
  if (ioctl(fd, EVIOCGVERSION, &version) < 0) {  // not an event device
    close(fd);
    return false;
  }
  Device d;
  d.fd = fd;
  d.made = isMade(node);
  if (d.made) d.poster = posterOfName(deviceName(fd)).value_or(kUnknownPosterPid);
  noteHeld(w, fd);
  w.devices[node] = d;
  if (toLoop) lnx::eventLoop().addFdSource({fd, nullptr, [node] { readDevice(node); }});
  return true;
}

void readInotify() {
  Watch& w = watch();
  alignas(inotify_event) char buf[4096];
  for (;;) {
    ssize_t n = read(w.inotifyFd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (ssize_t off = 0; off + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      auto* ev = reinterpret_cast<inotify_event*>(buf + off);
      if (ev->len && isEventNode(ev->name)) addDevice(ev->name, true);
      off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
    }
  }
}

// Opens every readable event node (once per process).
void openAll() {
  static bool opened = false;
  if (opened) return;
  opened = true;
  DIR* dir = opendir(kInputDir);
  if (!dir) return;
  while (dirent* e = readdir(dir))
    if (isEventNode(e->d_name)) addDevice(e->d_name, false);
  closedir(dir);
}

std::optional<std::array<uint8_t, KEY_MAX / 8 + 1>> heldKeys(CGEventSourceStateID state) {
  if (state != kCGEventSourceStateHIDSystemState && state != kCGEventSourceStateCombinedSessionState)
    return std::nullopt;
  openAll();
  Watch& w = watch();
  if (w.devices.empty()) return std::nullopt;
  std::array<uint8_t, KEY_MAX / 8 + 1> all{};
  for (const auto& [node, d] : w.devices) {
    if (d.made && state == kCGEventSourceStateHIDSystemState) continue;
    auto bits = keyBits(d.fd);
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(all[i] | bits[i]);
  }
  return all;
}

}  // namespace

bool readable() {
  openAll();
  return !watch().devices.empty();
}

bool startWatching() {
  static const bool started = [] {
    openAll();
    Watch& w = watch();
    if (w.devices.empty()) return false;
    for (const auto& [node, d] : w.devices) {
      std::string name = node;
      lnx::eventLoop().addFdSource({d.fd, nullptr, [name] { readDevice(name); }});
    }
    w.inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w.inotifyFd >= 0 && inotify_add_watch(w.inotifyFd, kInputDir, IN_CREATE | IN_ATTRIB) >= 0)
      lnx::eventLoop().addFdSource({w.inotifyFd, nullptr, readInotify});
    return true;
  }();
  return started;
}

std::optional<bool> keyDown(CGEventSourceStateID state, CGKeyCode vk) {
  auto keys = heldKeys(state);
  if (!keys) return std::nullopt;
  std::optional<uint16_t> code = codeOfNative(vk);
  return code && bitSet(*keys, *code);
}

std::optional<CGEventFlags> flagsDown(CGEventSourceStateID state) {
  auto keys = heldKeys(state);
  if (!keys) return std::nullopt;
  CGEventFlags flags = 0;
  for (unsigned code = 0; code <= KEY_MAX; ++code)
    if (bitSet(*keys, code) && flagOfCode(static_cast<uint16_t>(code)) != 0x10000)
      flags |= flagOfCode(static_cast<uint16_t>(code));
  // Caps Lock follows the lock (a keyboard's LED), as on X11.
  for (const auto& [node, d] : watch().devices) {
    std::array<uint8_t, LED_MAX / 8 + 1> leds{};
    if (ioctl(d.fd, EVIOCGLED(sizeof leds), leds.data()) >= 0 && bitSet(leds, LED_CAPSL)) flags |= 0x10000;
  }
  return flags;
}

}  // namespace lnx::evdev
