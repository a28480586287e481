// The uptime clock: mach_absolute_time counts while the system is awake.
#include <mach/mach_time.h>

#include "bridge.h"

namespace native {

uint64_t uptimeNanos() {
  static const mach_timebase_info_data_t timebase = [] {
    mach_timebase_info_data_t t{};
    if (mach_timebase_info(&t) != 0 || t.denom == 0) t.numer = t.denom = 1;
    return t;
  }();
  uint64_t ticks = mach_absolute_time();
  // Split so that ticks * numer cannot overflow.
  return ticks / timebase.denom * timebase.numer + ticks % timebase.denom * timebase.numer / timebase.denom;
}

}  // namespace native
