// The backend's one run loop (platform/shared/run_loop.h), which the input
// sources (x11/watch.h, evdev/watch.h) feed. Internal to platform/linux.
#pragma once

#include "run_loop.h"

namespace lnx {

// The run loop of the process, on the monotonic clock (watch.cpp).
runloop::Loop& eventLoop();

}  // namespace lnx
