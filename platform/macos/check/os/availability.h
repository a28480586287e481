// Syntax-check stand-in for <os/availability.h>: API_AVAILABLE(macos(x)),
// the SDK's way of marking the first macOS version that has a declaration.
// The declarations in check/ carry the availability Apple documents for each
// API, so that the availability check (tests/apple), which compiles for the
// deployment target, refuses a call to a newer API unless it is guarded
// with @available / __builtin_available. One platform per use, as here.
#pragma once

#define CHECK_API_PLATFORM_macos(version) macos, introduced = version
#define API_AVAILABLE(platform) __attribute__((availability(CHECK_API_PLATFORM_##platform)))
