// The decision among a Wayland session's idle readings (session_idle.h),
// plain values only: unit-tested over a table.
#include <cmath>

#include "session_idle.h"

namespace lnx::idle {

double secondsFrom(const Readings& r) {
  if (r.compositorSeconds && std::isfinite(*r.compositorSeconds) && *r.compositorSeconds >= 0)
    return *r.compositorSeconds;
  if (r.idleHint && *r.idleHint && r.idleSinceUs && *r.idleSinceUs > 0 && *r.idleSinceUs <= r.realtimeNowUs)
    return static_cast<double>(r.realtimeNowUs - *r.idleSinceUs) / 1e6;
  return NAN;
}

}  // namespace lnx::idle
