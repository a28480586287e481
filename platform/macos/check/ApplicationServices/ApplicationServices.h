// Syntax-check stand-in for <ApplicationServices/ApplicationServices.h>:
// CoreFoundation, CoreGraphics and the accessibility API (AXUIElement,
// AXValue) as the macOS backend uses them, names and signatures written from
// Apple's public documentation (see CoreFoundation/CoreFoundation.h here).
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>
#include <sys/types.h>

// Declares the C interface through which a program reads and drives the user interface of other
// applications. A caller starts from an application or system-wide element, reads attributes to
// reach further elements, and then sets values or performs actions on them. Results come back
// through out parameters while the return value carries an AXError, so the status has to be looked
// at before the result is used. Geometry, ranges and statuses travel inside AXValue objects,
// because attribute values are passed as CFTypeRef.
typedef const struct __AXUIElement* AXUIElementRef;
typedef const struct __AXValue* AXValueRef;

// The fixed int32_t base makes a status exactly four bytes, which matters where one is packed into
// or copied out of an AXValue as raw memory.
enum AXError : int32_t {
  kAXErrorSuccess = 0,
  kAXErrorFailure = -25200,
  kAXErrorIllegalArgument = -25201,
  kAXErrorInvalidUIElement = -25202,
  kAXErrorInvalidUIElementObserver = -25203,
  kAXErrorCannotComplete = -25204,
  kAXErrorAttributeUnsupported = -25205,
  kAXErrorActionUnsupported = -25206,
  kAXErrorNotificationUnsupported = -25207,
  kAXErrorNotImplemented = -25208,
  kAXErrorNotificationAlreadyRegistered = -25209,
  kAXErrorNotificationNotRegistered = -25210,
  kAXErrorAPIDisabled = -25211,
  kAXErrorNoValue = -25212,
  kAXErrorParameterizedAttributeUnsupported = -25213,
  kAXErrorNotEnoughPrecision = -25214,
};

enum AXValueType : uint32_t {
  kAXValueTypeCGPoint = 1,
  kAXValueTypeCGSize = 2,
  kAXValueTypeCGRect = 3,
  kAXValueTypeCFRange = 4,
  kAXValueTypeAXError = 5,
  kAXValueTypeIllegal = 0,
};

typedef UInt32 AXCopyMultipleAttributeOptions;
// Giving the unnamed enum the typedef as its base lets the constant be passed as the options
// argument without a cast; passing 0 leaves the bit clear.
enum : AXCopyMultipleAttributeOptions { kAXCopyMultipleAttributeOptionStopOnError = 0x1 };

extern "C" {

Boolean AXIsProcessTrusted(void) API_AVAILABLE(macos(10.4));
CFTypeID AXUIElementGetTypeID(void) API_AVAILABLE(macos(10.2));
AXUIElementRef AXUIElementCreateApplication(pid_t pid) API_AVAILABLE(macos(10.2));
AXUIElementRef AXUIElementCreateSystemWide(void) API_AVAILABLE(macos(10.2));
// By the Copy rule the caller owns what is stored in value and must CFRelease it.
AXError AXUIElementCopyAttributeValue(AXUIElementRef element, CFStringRef attribute, CFTypeRef* value)
    API_AVAILABLE(macos(10.2));
// The answers stand in the same order as attributes, so index i of one array belongs to index i of
// the other.
AXError AXUIElementCopyMultipleAttributeValues(AXUIElementRef element, CFArrayRef attributes,
                                               AXCopyMultipleAttributeOptions options, CFArrayRef* values)
                                                   API_AVAILABLE(macos(10.4));
AXError AXUIElementCopyParameterizedAttributeValue(AXUIElementRef element, CFStringRef parameterizedAttribute,
                                                   CFTypeRef parameter, CFTypeRef* result)
                                                       API_AVAILABLE(macos(10.3));
AXError AXUIElementSetAttributeValue(AXUIElementRef element, CFStringRef attribute, CFTypeRef value)
    API_AVAILABLE(macos(10.2));
AXError AXUIElementIsAttributeSettable(AXUIElementRef element, CFStringRef attribute, Boolean* settable)
    API_AVAILABLE(macos(10.2));
AXError AXUIElementCopyElementAtPosition(AXUIElementRef application, float x, float y, AXUIElementRef* element)
    API_AVAILABLE(macos(10.2));
AXError AXUIElementGetPid(AXUIElementRef element, pid_t* pid) API_AVAILABLE(macos(10.2));
AXError AXUIElementPerformAction(AXUIElementRef element, CFStringRef action) API_AVAILABLE(macos(10.2));
AXError AXUIElementSetMessagingTimeout(AXUIElementRef element, float timeoutInSeconds)
    API_AVAILABLE(macos(10.4));

CFTypeID AXValueGetTypeID(void) API_AVAILABLE(macos(10.3));
AXValueRef AXValueCreate(AXValueType theType, const void* valuePtr) API_AVAILABLE(macos(10.3));
AXValueType AXValueGetType(AXValueRef value) API_AVAILABLE(macos(10.3));
// theType must match the type the value was created with, and valuePtr must have room for that
// type.
Boolean AXValueGetValue(AXValueRef value, AXValueType theType, void* valuePtr) API_AVAILABLE(macos(10.3));

}  // extern "C"
