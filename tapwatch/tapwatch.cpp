#include "tapwatch.h"

#include <unistd.h>

#include <cerrno>

#include <string_view>

#include "json_out.h"

namespace tapwatch {

namespace {

void writeStderr(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

int run() {
  // Held for the life of the process: the monitor is never removed.
  static NSEventMonitorRef monitor;
  monitor = NSEventAddGlobalMonitorForEventsMatchingMask(
      mask, [](const CGEventRef&) { writeStdoutNow("CLICK\n"); });
  if (!monitor) {
    writeStderr("failed_to_install_global_mouse_monitor\n");
    return 2;
  }
  NSRunLoopRun();
  return 0;
}

}  // namespace tapwatch
