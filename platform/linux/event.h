// The event records of common/platform.h's input calls, as every source of
// input and every way of posting fills them in: plain values.
#pragma once

#include <cstdint>
#include <map>

#include "platform.h"

struct CGEventImpl {
  CGEventType type = kCGEventNull;
  CGEventFlags flags = 0;
  std::map<CGEventField, int64_t> fields;
};

struct CGEventSourceImpl {
  CGEventSourceStateID state = kCGEventSourceStateHIDSystemState;
};

namespace lnx {

// The posting process (kCGEventSourceUnixProcessID) of input whose poster
// the system cannot name: XTest input the X server does not attribute, a
// uinput device of another program.
inline constexpr int64_t kUnknownPosterPid = -2;

}  // namespace lnx
