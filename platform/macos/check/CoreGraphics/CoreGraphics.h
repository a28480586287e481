// Syntax-check stand-in for <CoreGraphics/CoreGraphics.h>: geometry and the
// event services the macOS backend uses, names and signatures written from
// Apple's public documentation (see CoreFoundation/CoreFoundation.h here).
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <sys/types.h>

// Declares screen geometry and the event services used to synthesize, post, observe and query
// keyboard and mouse input. To send input, a caller creates a source, creates a keyboard event
// from it, sets its flags and posts it to a tap location or a process. To watch input, it creates
// an event tap with a mask and a callback, turns the returned port into a run loop source, and
// runs that loop. Events and sources from Create functions belong to the caller.
typedef double CGFloat;

struct CGPoint {
  CGFloat x;
  CGFloat y;
};
typedef struct CGPoint CGPoint;
struct CGSize {
  CGFloat width;
  CGFloat height;
};
typedef struct CGSize CGSize;
struct CGRect {
  CGPoint origin;
  CGSize size;
};
typedef struct CGRect CGRect;

typedef struct __CGEvent* CGEventRef;
typedef struct __CGEventSource* CGEventSourceRef;
typedef struct __CGEventTapProxy* CGEventTapProxy;
typedef uint16_t CGKeyCode;
// One bit per event type, at the position of the type's number: kCGEventKeyDown is 10, so its mask
// is 1 << 10, or 0x400.
typedef uint64_t CGEventMask;

enum CGEventType : uint32_t {
  kCGEventNull = 0,
  kCGEventLeftMouseDown = 1,
  kCGEventLeftMouseUp = 2,
  kCGEventRightMouseDown = 3,
  kCGEventRightMouseUp = 4,
  kCGEventMouseMoved = 5,
  kCGEventLeftMouseDragged = 6,
  kCGEventRightMouseDragged = 7,
  kCGEventKeyDown = 10,
  kCGEventKeyUp = 11,
  kCGEventFlagsChanged = 12,
  kCGEventScrollWheel = 22,
  kCGEventTabletPointer = 23,
  kCGEventTabletProximity = 24,
  kCGEventOtherMouseDown = 25,
  kCGEventOtherMouseUp = 26,
  kCGEventOtherMouseDragged = 27,
  // The two disabled notices reach the tap callback without being asked for, since numbers this
  // large have no bit in a 64-bit mask. After one arrives the tap stays silent until
  // CGEventTapEnable turns it on again.
  kCGEventTapDisabledByTimeout = 0xFFFFFFFE,
  kCGEventTapDisabledByUserInput = 0xFFFFFFFF,
};
// ~0 is -1, which becomes 0xFFFFFFFF in the uint32_t base. That equals
// kCGEventTapDisabledByUserInput, so only the place of use tells them apart: a query argument
// here, a callback's type there.
#define kCGAnyInputEventType ((CGEventType)(~0))

enum CGEventField : uint32_t {
  kCGMouseEventButtonNumber = 3,
  kCGKeyboardEventKeycode = 9,
  kCGEventSourceUnixProcessID = 41,
};

typedef uint64_t CGEventFlags;
// Each modifier is a separate bit, so combinations are ORed: Shift with Command is 0x00120000.
enum : CGEventFlags {
  kCGEventFlagMaskAlphaShift = 0x00010000,
  kCGEventFlagMaskShift = 0x00020000,
  kCGEventFlagMaskControl = 0x00040000,
  kCGEventFlagMaskAlternate = 0x00080000,
  kCGEventFlagMaskCommand = 0x00100000,
  kCGEventFlagMaskSecondaryFn = 0x00800000,
};

enum CGEventSourceStateID : int32_t {
  kCGEventSourceStatePrivate = -1,
  kCGEventSourceStateCombinedSessionState = 0,
  kCGEventSourceStateHIDSystemState = 1,
};

enum CGEventTapLocation : uint32_t {
  kCGHIDEventTap = 0,
  kCGSessionEventTap = 1,
  kCGAnnotatedSessionEventTap = 2,
};
enum CGEventTapPlacement : uint32_t {
  kCGHeadInsertEventTap = 0,
  kCGTailAppendEventTap = 1,
};
enum CGEventTapOptions : uint32_t {
  kCGEventTapOptionDefault = 0,
  kCGEventTapOptionListenOnly = 1,
};

// For a tap that is not listen-only, the returned event is what travels on, and NULL drops it.
// userInfo is the pointer given to CGEventTapCreate and must stay valid as long as the tap can
// fire.
typedef CGEventRef (*CGEventTapCallBack)(CGEventTapProxy proxy, CGEventType type, CGEventRef event,
                                         void* userInfo);

extern "C" {

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID stateID) API_AVAILABLE(macos(10.4));
CGEventRef CGEventCreateKeyboardEvent(CGEventSourceRef source, CGKeyCode virtualKey, bool keyDown)
    API_AVAILABLE(macos(10.4));
void CGEventSetFlags(CGEventRef event, CGEventFlags flags) API_AVAILABLE(macos(10.4));
CGEventFlags CGEventGetFlags(CGEventRef event) API_AVAILABLE(macos(10.4));
CGEventType CGEventGetType(CGEventRef event) API_AVAILABLE(macos(10.4));
int64_t CGEventGetIntegerValueField(CGEventRef event, CGEventField field) API_AVAILABLE(macos(10.4));
void CGEventPost(CGEventTapLocation tap, CGEventRef event) API_AVAILABLE(macos(10.4));
void CGEventPostToPid(pid_t pid, CGEventRef event) API_AVAILABLE(macos(10.11));
CFTimeInterval CGEventSourceSecondsSinceLastEventType(CGEventSourceStateID stateID, CGEventType eventType)
    API_AVAILABLE(macos(10.4));
bool CGEventSourceKeyState(CGEventSourceStateID stateID, CGKeyCode key) API_AVAILABLE(macos(10.4));
CGEventFlags CGEventSourceFlagsState(CGEventSourceStateID stateID) API_AVAILABLE(macos(10.4));
bool CGPreflightListenEventAccess(void) API_AVAILABLE(macos(10.15));
// The caller releases the dictionary; the result is NULL when the process has no window server
// session.
CFDictionaryRef CGSessionCopyCurrentDictionary(void) API_AVAILABLE(macos(10.3));
// Returns NULL when the tap cannot be created, so the port must be checked before a run loop
// source is made from it.
CFMachPortRef CGEventTapCreate(CGEventTapLocation tap, CGEventTapPlacement place, CGEventTapOptions options,
                               CGEventMask eventsOfInterest, CGEventTapCallBack callback, void* userInfo)
                                   API_AVAILABLE(macos(10.4));
void CGEventTapEnable(CFMachPortRef tap, bool enable) API_AVAILABLE(macos(10.4));

}  // extern "C"
