// Stand-in for Darwin's <Availability.h> (availability check, tests/apple):
// the deployment target as the SDK's headers spell it, taken from the one
// the compiler was given (-target ...-apple-macosX).
#pragma once
#define __MAC_10_15 101500
#define __MAC_11_0 110000
#define __MAC_12_0 120000
#define __MAC_OS_X_VERSION_MIN_REQUIRED __ENVIRONMENT_MAC_OS_X_VERSION_MIN_REQUIRED__
