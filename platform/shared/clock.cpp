#include "clock.h"

#include <errno.h>
#include <time.h>

#include <algorithm>

namespace runloop {

uint64_t monotonicNowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

int pollTimeoutMs(uint64_t nowNs, uint64_t deadlineNs) {
  if (deadlineNs == kNoDeadline) return -1;
  if (deadlineNs <= nowNs) return 0;
  uint64_t ms = (deadlineNs - nowNs + 999999) / 1000000;
  return static_cast<int>(std::min<uint64_t>(ms, 60000));
}

namespace {

struct MonotonicClock final : Clock {
  uint64_t nowNs() override { return monotonicNowNs(); }
  void wait(uint64_t deadlineNs, std::vector<pollfd>& fds) override {
    for (pollfd& fd : fds) fd.revents = 0;
    // A signal ends the wait early; the loop looks at its timers again.
    if (poll(fds.data(), fds.size(), pollTimeoutMs(monotonicNowNs(), deadlineNs)) < 0 && errno != EINTR)
      for (pollfd& fd : fds) fd.revents = 0;
  }
};

}  // namespace

Clock& monotonicClock() {
  static MonotonicClock* clock = new MonotonicClock();  // lives for the whole process
  return *clock;
}

}  // namespace runloop
