// Process services: the monotonic clock (the run loop's), the wall clock
// and sleeps.
#include <errno.h>
#include <time.h>
#include <unistd.h>

#include "clock.h"
#include "platform.h"

uint64_t monotonicNanos() { return runloop::monotonicNowNs(); }

double wallClockSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void sleepMicros(uint32_t micros) {
  timespec ts{static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
  // Resumed with what is left after a signal; any other error ends it
  // rather than spinning.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
