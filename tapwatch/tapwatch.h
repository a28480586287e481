// tapwatch: one "CLICK" line for every mouse-button press in another
// application, through a global event monitor.
#pragma once

#include "platform.h"

namespace tapwatch {

// Left, right and other mouse down; nothing else.
constexpr NSEventMask mask = (1ULL << 1) | (1ULL << 3) | (1ULL << 25);
static_assert(mask == 0x200000A);

// The whole program; returns the exit status (2 when the monitor cannot be
// installed, 0 should the run loop end).
int run();

}  // namespace tapwatch
