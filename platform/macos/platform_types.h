// The handles of common/platform.h as the macOS backend defines them: each
// holds one bridge Object (a retained native object), released when the last
// handle to it goes. Included only by platform_* files and bridge_values.cpp, never
// together with the native headers.
#pragma once

#include <memory>
#include <utility>

#include "bridge.h"
#include "platform.h"

struct AXElementImpl {
  native::Object ref;  // AXUIElementRef
};
struct NSRunningApplicationImpl {
  native::Object ref;  // NSRunningApplication
};
struct CGEventImpl {
  native::Object ref;  // CGEventRef
};
struct CGEventSourceImpl {
  native::Object ref;  // CGEventSourceRef
};
struct CFMachPortImpl {
  native::Object ref;  // the tap's CFMachPortRef
};
struct CFRunLoopSourceImpl {
  native::Object ref;  // CFRunLoopSourceRef
};
struct NSEventMonitorImpl {
  native::Object ref;  // the monitor object
};

namespace macos {

// A handle for a native object; null for none.
template <class Impl>
std::shared_ptr<Impl> wrap(native::Object ref) {
  if (!ref) return nullptr;
  auto handle = std::make_shared<Impl>();
  handle->ref = std::move(ref);
  return handle;
}

// The native object behind a handle; null for a null handle.
template <class Handle>
native::Object unwrap(const Handle& handle) {
  return handle ? handle->ref : nullptr;
}

}  // namespace macos
