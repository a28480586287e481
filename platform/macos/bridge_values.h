// Platform values (CFValue) to and from the bridge's Value. Plain code: it
// compiles and is tested on every host.
#pragma once

#include <optional>

#include "bridge.h"
#include "platform.h"

namespace macos {

// The platform value for a native one; null for kind none and for an
// AXValue of an illegal type.
CFTypeRef toPlatform(const native::Value& value);
// The native value for a platform one; nothing for null.
std::optional<native::Value> toNative(const CFTypeRef& value);

}  // namespace macos
