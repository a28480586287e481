// handwatch: watches keyboard and pointer events through a listen-only event
// tap and writes one JSON line per event (activity mode) or per change of the
// Control+Option chord (hotkey mode).
#pragma once

#include <string>
#include <vector>

namespace handwatch {

// The whole program; returns the exit status (only when the run loop ends or
// the start fails).
int run(const std::vector<std::string>& args);

}  // namespace handwatch
