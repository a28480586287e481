// Stand-in for Darwin's <TargetConditionals.h> (availability check,
// tests/apple): a Mac, not iOS, tvOS, watchOS or a simulator. ICU's and
// GoogleTest's headers read it on Apple targets.
#pragma once
#define TARGET_OS_MAC 1
#define TARGET_OS_OSX 1
#define TARGET_OS_IPHONE 0
#define TARGET_OS_IOS 0
#define TARGET_OS_TV 0
#define TARGET_OS_WATCH 0
#define TARGET_OS_SIMULATOR 0
#define TARGET_OS_EMBEDDED 0
