// Watching input: the backend's one run loop (platform/shared/run_loop.h)
// and the sources that feed it. Internal to platform/linux.
#pragma once

#include "run_loop.h"

namespace lnx {

// The run loop of the process, on the monotonic clock (watch.cpp).
runloop::Loop& eventLoop();

namespace x11 {
// Adds the XInput 2 watching connection to the loop, once; false when
// there is no X server or it has no XInput 2.1 (x11/watch.cpp).
bool startWatching();
}  // namespace x11

}  // namespace lnx
