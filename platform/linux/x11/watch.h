// Watching input on X11 (x11/watch.cpp): XInput 2 raw events, a source of
// the backend's run loop (event_loop.h).
#pragma once

namespace lnx::x11 {

// Adds the XInput 2 watching connection to the loop, once; false when
// there is no X server or it has no XInput 2.1.
bool startWatching();

}  // namespace lnx::x11
