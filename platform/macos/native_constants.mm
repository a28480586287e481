// The native headers' numbers against the bridge's table (constants.h);
// platform_constants.cpp checks common/platform.h against the same table,
// so the numbers the programs use are the native ones. Objective-C++ for
// AppKit's event masks and activation policies.
#import <AppKit/AppKit.h>

#include "bridge.h"
#include "constants.h"

namespace n = native::numbers;

static_assert(kAXErrorSuccess == n::axSuccess);
static_assert(kAXErrorFailure == n::axFailure);
static_assert(kAXErrorIllegalArgument == n::axIllegalArgument);
static_assert(kAXErrorInvalidUIElement == n::axInvalidUIElement);
static_assert(kAXErrorInvalidUIElementObserver == n::axInvalidUIElementObserver);
static_assert(kAXErrorCannotComplete == n::axCannotComplete);
static_assert(kAXErrorAttributeUnsupported == n::axAttributeUnsupported);
static_assert(kAXErrorActionUnsupported == n::axActionUnsupported);
static_assert(kAXErrorNotImplemented == n::axNotImplemented);
static_assert(kAXErrorAPIDisabled == n::axAPIDisabled);
static_assert(kAXErrorNoValue == n::axNoValue);
static_assert(kAXErrorParameterizedAttributeUnsupported == n::axParameterizedAttributeUnsupported);

static_assert(static_cast<uint32_t>(kAXValueTypeIllegal) == native::axIllegal);
static_assert(static_cast<uint32_t>(kAXValueTypeCGPoint) == native::axPoint);
static_assert(static_cast<uint32_t>(kAXValueTypeCGSize) == native::axSize);
static_assert(static_cast<uint32_t>(kAXValueTypeCGRect) == native::axRect);
static_assert(static_cast<uint32_t>(kAXValueTypeCFRange) == native::axRange);
static_assert(static_cast<uint32_t>(kAXValueTypeAXError) == native::axError);

static_assert(kCGEventNull == n::eventNull);
static_assert(kCGEventLeftMouseDown == n::eventLeftMouseDown);
static_assert(kCGEventLeftMouseUp == n::eventLeftMouseUp);
static_assert(kCGEventRightMouseDown == n::eventRightMouseDown);
static_assert(kCGEventRightMouseUp == n::eventRightMouseUp);
static_assert(kCGEventMouseMoved == n::eventMouseMoved);
static_assert(kCGEventLeftMouseDragged == n::eventLeftMouseDragged);
static_assert(kCGEventRightMouseDragged == n::eventRightMouseDragged);
static_assert(kCGEventKeyDown == n::eventKeyDown);
static_assert(kCGEventKeyUp == n::eventKeyUp);
static_assert(kCGEventFlagsChanged == n::eventFlagsChanged);
static_assert(kCGEventScrollWheel == n::eventScrollWheel);
static_assert(kCGEventOtherMouseDown == n::eventOtherMouseDown);
static_assert(kCGEventOtherMouseUp == n::eventOtherMouseUp);
static_assert(kCGEventOtherMouseDragged == n::eventOtherMouseDragged);
static_assert(kCGEventTapDisabledByTimeout == n::eventTapDisabledByTimeout);
static_assert(kCGEventTapDisabledByUserInput == n::eventTapDisabledByUserInput);
static_assert(kCGAnyInputEventType == n::anyInputEventType);

static_assert(kCGMouseEventButtonNumber == n::fieldMouseButtonNumber);
static_assert(kCGKeyboardEventKeycode == n::fieldKeyboardKeycode);
static_assert(kCGEventSourceUnixProcessID == n::fieldSourceUnixProcessID);

static_assert(kCGEventFlagMaskShift == n::flagShift);
static_assert(kCGEventFlagMaskControl == n::flagControl);
static_assert(kCGEventFlagMaskAlternate == n::flagAlternate);
static_assert(kCGEventFlagMaskCommand == n::flagCommand);

static_assert(kCGEventSourceStatePrivate == n::statePrivate);
static_assert(kCGEventSourceStateCombinedSessionState == n::stateCombinedSession);
static_assert(kCGEventSourceStateHIDSystemState == n::stateHIDSystem);

static_assert(kCGHIDEventTap == n::tapHID);
static_assert(kCGSessionEventTap == n::tapSession);
static_assert(kCGAnnotatedSessionEventTap == n::tapAnnotatedSession);
static_assert(kCGHeadInsertEventTap == n::tapHeadInsert);
static_assert(kCGTailAppendEventTap == n::tapTailAppend);
static_assert(kCGEventTapOptionDefault == n::tapOptionDefault);
static_assert(kCGEventTapOptionListenOnly == n::tapOptionListenOnly);

static_assert(NSEventMaskLeftMouseDown == n::maskLeftMouseDown);
static_assert(NSEventMaskRightMouseDown == n::maskRightMouseDown);
static_assert(NSEventMaskOtherMouseDown == n::maskOtherMouseDown);
static_assert(NSEventMaskKeyDown == n::maskKeyDown);

static_assert(NSApplicationActivationPolicyRegular == n::policyRegular);
static_assert(NSApplicationActivationPolicyAccessory == n::policyAccessory);
static_assert(NSApplicationActivationPolicyProhibited == n::policyProhibited);

// The bridge's types are wide enough for the native ones.
static_assert(sizeof(CGEventFlags) == sizeof(uint64_t) && sizeof(CGEventMask) == sizeof(uint64_t));
static_assert(sizeof(NSEventMask) == sizeof(uint64_t));
static_assert(sizeof(pid_t) == sizeof(int32_t));
static_assert(sizeof(AXError) == sizeof(int32_t));
