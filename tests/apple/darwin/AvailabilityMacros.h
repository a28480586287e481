// Stand-in for Darwin's <AvailabilityMacros.h> (availability check,
// tests/apple); GoogleTest includes it on Apple targets.
#pragma once
#include <Availability.h>
#define MAC_OS_X_VERSION_MIN_REQUIRED __MAC_OS_X_VERSION_MIN_REQUIRED
