// Workspace, running applications, the main screen and the process services
// of common/platform.h.
#include <time.h>

#include <cerrno>

#include "platform_types.h"

using macos::unwrap;
using macos::wrap;

NSRunningApplicationRef NSWorkspaceFrontmostApplication() {
  return wrap<NSRunningApplicationImpl>(native::workspaceFrontmost());
}

std::vector<NSRunningApplicationRef> NSWorkspaceRunningApplications() {
  std::vector<NSRunningApplicationRef> out;
  for (native::Object& app : native::workspaceRunning())
    if (auto handle = wrap<NSRunningApplicationImpl>(std::move(app))) out.push_back(std::move(handle));
  return out;
}

NSRunningApplicationRef NSRunningApplicationWithProcessIdentifier(pid_t pid) {
  return wrap<NSRunningApplicationImpl>(native::applicationWithPid(pid));
}

pid_t processIdentifier(const NSRunningApplicationRef& app) { return native::applicationPid(unwrap(app)); }

std::optional<std::string> localizedName(const NSRunningApplicationRef& app) {
  return native::applicationName(unwrap(app));
}

std::optional<std::string> bundleIdentifier(const NSRunningApplicationRef& app) {
  return native::applicationBundleId(unwrap(app));
}

int activationPolicy(const NSRunningApplicationRef& app) { return native::applicationPolicy(unwrap(app)); }

bool isActive(const NSRunningApplicationRef& app) { return native::applicationIsActive(unwrap(app)); }

std::optional<NSScreen> NSScreenMainScreen() {
  std::optional<native::Screen> screen = native::mainScreen();
  if (!screen) return std::nullopt;
  NSScreen out;
  out.frame = CGRect{{screen->x, screen->y}, {screen->width, screen->height}};
  out.backingScaleFactor = screen->scale;
  return out;
}

uint64_t monotonicNanos() { return native::uptimeNanos(); }

double wallClockSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void sleepMicros(uint32_t micros) {
  timespec left{static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
  // A signal cuts the sleep short; the rest is slept.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
