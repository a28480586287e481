#include "session_idle.h"

#include <time.h>

#include "bus/client.h"
#include "bus/desktop_calls.h"
#include "session.h"

namespace lnx {
bus::Connection* sessionBus();  // atspi/core.cpp
}

namespace lnx::idle {

namespace {

// Mutter's idle time of the core monitor (every device).
std::optional<double> mutterSeconds() {
  bus::Connection* c = lnx::sessionBus();
  if (!c) return std::nullopt;
  std::optional<uint64_t> ms = desktop::idletime(*c);
  if (!ms) return std::nullopt;
  return static_cast<double>(*ms) / 1000.0;
}

uint64_t realtimeNowUs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000ull + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

}  // namespace

Readings read() {
  Readings r;
  r.realtimeNowUs = realtimeNowUs();
  if (session::current().compositor == session::Compositor::mutter) r.compositorSeconds = mutterSeconds();
  if (r.compositorSeconds) return r;
  // A connection to the system bus per reading would cost each of a run's
  // idle questions a few milliseconds: the hint is read once, and the time
  // since it is taken at each question.
  static const std::optional<logind::IdleHint> hint = logind::idleHint();
  if (hint) {
    r.idleHint = hint->idle;
    if (hint->sinceUs) r.idleSinceUs = hint->sinceUs;
  }
  return r;
}

}  // namespace lnx::idle
