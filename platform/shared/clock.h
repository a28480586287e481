// The clocks a run loop keeps time by: the system's monotonic clock, or a
// backend's own (the simulated desktop's virtual time).
#pragma once

#include <poll.h>

#include <cstdint>
#include <vector>

namespace runloop {

// A deadline of UINT64_MAX is none: the wait ends only on input.
inline constexpr uint64_t kNoDeadline = UINT64_MAX;

struct Clock {
  virtual ~Clock() = default;
  virtual uint64_t nowNs() = 0;
  // Waits until `deadlineNs` or until one of `fds` can be read, whichever
  // comes first, and sets their `revents`. A clock of virtual time has no
  // descriptors to wait on: its wait moves the time to the deadline.
  virtual void wait(uint64_t deadlineNs, std::vector<pollfd>& fds) = 0;
};

// CLOCK_MONOTONIC, nanoseconds.
uint64_t monotonicNowNs();

// The monotonic clock; waits with poll(2).
Clock& monotonicClock();

// The milliseconds poll(2) waits from `nowNs` to `deadlineNs`: rounded up
// (a wait never ends before its deadline), at most a minute (the loop then
// looks again), -1 without a deadline.
int pollTimeoutMs(uint64_t nowNs, uint64_t deadlineNs);

}  // namespace runloop
