// common/platform.h's numbers against the bridge's table (constants.h);
// native_constants.mm checks the native headers against the same table.
#include "bridge.h"
#include "constants.h"
#include "platform.h"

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

static_assert(static_cast<uint32_t>(kAXValueIllegalType) == native::axIllegal);
static_assert(static_cast<uint32_t>(kAXValueCGPointType) == native::axPoint);
static_assert(static_cast<uint32_t>(kAXValueCGSizeType) == native::axSize);
static_assert(static_cast<uint32_t>(kAXValueCGRectType) == native::axRect);
static_assert(static_cast<uint32_t>(kAXValueCFRangeType) == native::axRange);
static_assert(static_cast<uint32_t>(kAXValueAXErrorType) == native::axError);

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

// The bridge passes these through as its plain integer types.
static_assert(sizeof(AXError) == sizeof(int32_t) && sizeof(pid_t) == sizeof(int32_t));
static_assert(sizeof(CGEventFlags) == sizeof(uint64_t) && sizeof(CGEventMask) == sizeof(uint64_t));
static_assert(sizeof(NSEventMask) == sizeof(uint64_t));
