// Syntax-check stand-in for <mach/mach_time.h>: the uptime clock, names and
// signatures written from Apple's public documentation.
#pragma once

#include <os/availability.h>
#include <stdint.h>

typedef int kern_return_t;
struct mach_timebase_info {
  uint32_t numer;
  uint32_t denom;
};
typedef struct mach_timebase_info* mach_timebase_info_t;
typedef struct mach_timebase_info mach_timebase_info_data_t;

extern "C" {
uint64_t mach_absolute_time(void) API_AVAILABLE(macos(10.0));
kern_return_t mach_timebase_info(mach_timebase_info_t info) API_AVAILABLE(macos(10.0));
}
