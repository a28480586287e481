// The numbers that cross the bridge: statuses, value types, event types,
// fields, flags, masks, tap and source settings. Both halves of the backend
// check their own names against this table at compile time
// (platform_constants.cpp: common/platform.h; native_constants.cpp: the
// native headers), so the numbers platform.h declares are the native ones,
// and the bridge can pass them through unchanged.
#pragma once

#include <cstdint>

namespace native::numbers {

// AXError
constexpr int32_t axSuccess = 0;
constexpr int32_t axFailure = -25200;
constexpr int32_t axIllegalArgument = -25201;
constexpr int32_t axInvalidUIElement = -25202;
constexpr int32_t axInvalidUIElementObserver = -25203;
constexpr int32_t axCannotComplete = -25204;
constexpr int32_t axAttributeUnsupported = -25205;
constexpr int32_t axActionUnsupported = -25206;
constexpr int32_t axNotImplemented = -25208;
constexpr int32_t axAPIDisabled = -25211;
constexpr int32_t axNoValue = -25212;
constexpr int32_t axParameterizedAttributeUnsupported = -25213;

// CGEventType
constexpr uint32_t eventNull = 0;
constexpr uint32_t eventLeftMouseDown = 1;
constexpr uint32_t eventLeftMouseUp = 2;
constexpr uint32_t eventRightMouseDown = 3;
constexpr uint32_t eventRightMouseUp = 4;
constexpr uint32_t eventMouseMoved = 5;
constexpr uint32_t eventLeftMouseDragged = 6;
constexpr uint32_t eventRightMouseDragged = 7;
constexpr uint32_t eventKeyDown = 10;
constexpr uint32_t eventKeyUp = 11;
constexpr uint32_t eventFlagsChanged = 12;
constexpr uint32_t eventScrollWheel = 22;
constexpr uint32_t eventOtherMouseDown = 25;
constexpr uint32_t eventOtherMouseUp = 26;
constexpr uint32_t eventOtherMouseDragged = 27;
constexpr uint32_t eventTapDisabledByTimeout = 0xFFFFFFFE;
constexpr uint32_t eventTapDisabledByUserInput = 0xFFFFFFFF;
constexpr uint32_t anyInputEventType = 0xFFFFFFFF;

// CGEventField
constexpr uint32_t fieldMouseButtonNumber = 3;
constexpr uint32_t fieldKeyboardKeycode = 9;
constexpr uint32_t fieldSourceUnixProcessID = 41;

// CGEventFlags
constexpr uint64_t flagShift = 0x20000;
constexpr uint64_t flagControl = 0x40000;
constexpr uint64_t flagAlternate = 0x80000;
constexpr uint64_t flagCommand = 0x100000;

// CGEventSourceStateID
constexpr int32_t statePrivate = -1;
constexpr int32_t stateCombinedSession = 0;
constexpr int32_t stateHIDSystem = 1;

// CGEventTapLocation, CGEventTapPlacement, CGEventTapOptions
constexpr uint32_t tapHID = 0;
constexpr uint32_t tapSession = 1;
constexpr uint32_t tapAnnotatedSession = 2;
constexpr uint32_t tapHeadInsert = 0;
constexpr uint32_t tapTailAppend = 1;
constexpr uint32_t tapOptionDefault = 0;
constexpr uint32_t tapOptionListenOnly = 1;

// NSEventMask: one bit per event type, as in a CGEventMask.
constexpr uint64_t maskLeftMouseDown = 1ULL << eventLeftMouseDown;
constexpr uint64_t maskRightMouseDown = 1ULL << eventRightMouseDown;
constexpr uint64_t maskOtherMouseDown = 1ULL << eventOtherMouseDown;
constexpr uint64_t maskKeyDown = 1ULL << eventKeyDown;

// NSApplicationActivationPolicy
constexpr int policyRegular = 0;
constexpr int policyAccessory = 1;
constexpr int policyProhibited = 2;

}  // namespace native::numbers
