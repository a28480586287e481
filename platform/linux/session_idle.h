// Idle times in a Wayland session, where X's counters see only the X11
// clients' input: the compositor's own idle monitor where it has one
// (Mutter's org.gnome.Mutter.IdleMonitor), else logind's idle hint where
// the session sets it. The decision is a plain function of the readings,
// so that tests can give it a table.
#pragma once

#include <cstdint>
#include <optional>

namespace lnx::idle {

struct Readings {
  std::optional<double> compositorSeconds;  // the compositor's idle time (any input)
  std::optional<bool> idleHint;             // logind's IdleHint of our session
  std::optional<uint64_t> idleSinceUs;      // its IdleSinceHint, CLOCK_REALTIME microseconds
  uint64_t realtimeNowUs = 0;
};

// Seconds since the last input, or NaN when nothing measured it. The
// compositor's time first; else, while logind says the session is idle,
// the time since it became so (the session's idle delay before that is not
// counted: the answer is never longer than the truth). A session logind
// calls active (or whose hint nobody sets: logind then says active) tells
// only that input was recent, not when: unknown.
double secondsFrom(const Readings& r);

// The readings of this session (Wayland only), for the compositor it runs
// (session_idle.cpp); logind is asked only when the compositor has no idle
// monitor, once per run.
Readings read();

}  // namespace lnx::idle

namespace lnx::logind {

struct IdleHint {
  bool idle = false;
  uint64_t sinceUs = 0;  // CLOCK_REALTIME microseconds; 0: not given
};

// Our logind session's idle hint, or nothing without logind or a session
// (logind.cpp; bounded as the session dictionary is).
std::optional<IdleHint> idleHint();

}  // namespace lnx::logind
