// Time for the backend: mach_absolute_time (its uptime clock) and, by
// link-time substitution, the POSIX wall clock and sleep it calls, all on the
// simulator's virtual clock. The timebase is Apple silicon's, 125/3 (a tick
// is 41.67 ns), so the backend's conversion of ticks is exercised; times on
// the virtual clock are whole microseconds or milliseconds, multiples of 125
// ns, and come back exactly.
#include <mach/mach_time.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "desk.h"

extern "C" {

constexpr uint32_t kNumer = 125, kDenom = 3;

uint64_t mach_absolute_time(void) {
  uint64_t ns = desk::monotonicNanos();
  return ns / kNumer * kDenom + ns % kNumer * kDenom / kNumer;
}

kern_return_t mach_timebase_info(mach_timebase_info_t info) {
  info->numer = kNumer;
  info->denom = kDenom;
  return 0;
}

// The wall clock is the simulator's; other clocks are the system's, asked
// directly so that nothing else in the process is moved.
int clock_gettime(clockid_t clock, struct timespec* tp) noexcept {
  if (clock != CLOCK_REALTIME) return static_cast<int>(syscall(SYS_clock_gettime, clock, tp));
  double now = desk::wallClockSeconds();
  double seconds = std::floor(now);
  tp->tv_sec = static_cast<time_t>(seconds);
  tp->tv_nsec = static_cast<long>(std::llround((now - seconds) * 1e9));
  if (tp->tv_nsec >= 1000000000L) {
    tp->tv_sec += 1;
    tp->tv_nsec -= 1000000000L;
  }
  return 0;
}

int nanosleep(const struct timespec* requested, struct timespec* remaining) {
  if (!requested || requested->tv_nsec < 0 || requested->tv_nsec >= 1000000000L || requested->tv_sec < 0) {
    errno = EINVAL;
    return -1;
  }
  // Microseconds, rounded up, in pieces the simulator's sleep takes.
  uint64_t micros = static_cast<uint64_t>(requested->tv_sec) * 1000000u +
                    (static_cast<uint64_t>(requested->tv_nsec) + 999u) / 1000u;
  while (micros > 0) {
    auto step = static_cast<uint32_t>(micros > 1000000000u ? 1000000000u : micros);
    desk::sleepMicros(step);
    micros -= step;
  }
  if (remaining) *remaining = timespec{0, 0};
  return 0;
}

}  // extern "C"
