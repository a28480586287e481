// strokecaster: posts one allow-listed key press to an application, finds
// running applications by name, reports idle times and the role of an
// application's focused element. One JSON answer line per run; the exit
// status is 0 after every answer.
#pragma once

#include <string>
#include <vector>

#include "json_out.h"
#include "platform.h"

namespace strokecaster {

// "ok", "name", "bundleId", "pid" of a running application.
Pairs appJson(const NSRunningApplicationRef& app);

// The first ordinary application (activation policy 0), in the platform's
// order, that the earliest of the three name passes finds; or none.
NSRunningApplicationRef resolveApp(const std::string& query);

// Whole milliseconds of a number of seconds, truncated toward zero; a value
// that does not fit saturates and NaN gives 0.
int64_t wholeMillis(double seconds);

// The whole program; returns the exit status.
int run(const std::vector<std::string>& args);

}  // namespace strokecaster
