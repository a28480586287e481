// The platform layer: accessibility, workspace, events, screen, run loop and
// process services, declared in the shape of the native C API so that program
// code reads like the platform it was designed for. Each backend
// (platform/<name>/) defines every function here; program code never knows
// which backend it was linked with.
#pragma once

#include <sys/types.h>  // pid_t: a 32-bit signed process id

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>



// ---------------------------------------------------------------------------
// Statuses

using AXError = int32_t;
constexpr AXError kAXErrorSuccess = 0;
constexpr AXError kAXErrorFailure = -25200;
constexpr AXError kAXErrorIllegalArgument = -25201;
constexpr AXError kAXErrorInvalidUIElement = -25202;
constexpr AXError kAXErrorInvalidUIElementObserver = -25203;
constexpr AXError kAXErrorCannotComplete = -25204;
constexpr AXError kAXErrorAttributeUnsupported = -25205;
constexpr AXError kAXErrorActionUnsupported = -25206;
constexpr AXError kAXErrorNotImplemented = -25208;
constexpr AXError kAXErrorAPIDisabled = -25211;
constexpr AXError kAXErrorNoValue = -25212;
constexpr AXError kAXErrorParameterizedAttributeUnsupported = -25213;

// ---------------------------------------------------------------------------
// Values

struct CGPoint {
  double x = 0, y = 0;
};
struct CGSize {
  double width = 0, height = 0;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
};
struct CFRange {
  int64_t location = 0, length = 0;  // UTF-16 code units
};

enum AXValueType : uint32_t {
  kAXValueIllegalType = 0,
  kAXValueCGPointType = 1,
  kAXValueCGSizeType = 2,
  kAXValueCGRectType = 3,
  kAXValueCFRangeType = 4,
  kAXValueAXErrorType = 5,
};

// An element handle. Backends define AXElementImpl; handles to the same
// element compare equal through CFEqual even when they are distinct objects.
struct AXElementImpl;
using AXUIElementRef = std::shared_ptr<AXElementImpl>;

struct CFValue;
using CFTypeRef = std::shared_ptr<const CFValue>;

// The kinds a platform value can have. Texts are held as UTF-8; lengths and
// ranges in UTF-16 units are derived from them by the text services.
enum class CFKind : uint8_t {
  string,            // CFString
  number,            // CFNumber (integer or floating point)
  boolean,           // CFBoolean
  element,           // AXUIElement
  array,             // CFArray of any values
  axValue,           // AXValue: packed point, size, rect or range
  url,               // CFURL; `string` holds its absolute string
  attributedString,  // CFAttributedString; `string` holds its characters
  dictionary,        // CFDictionary with text keys
  error,             // the error value of a multiple-attribute read
};

struct CFValue {
  CFKind kind = CFKind::string;
  std::string string;
  int64_t integer = 0;  // number: its integer value (truncated toward zero)
  double real = 0;      // number: its floating-point value
  bool boolean = false;
  AXUIElementRef element;
  std::vector<CFTypeRef> array;
  std::vector<std::pair<std::string, CFTypeRef>> dictionary;
  AXValueType axType = kAXValueIllegalType;
  CGRect rect;     // point: origin; size: size; rect: both
  CFRange range;   // range
  AXError error = 0;
};

CFTypeRef CFStringCreate(std::string utf8);
CFTypeRef CFNumberCreate(double value);
CFTypeRef CFNumberCreateInt(int64_t value);
CFTypeRef CFBooleanCreate(bool value);
CFTypeRef CFElementCreate(AXUIElementRef element);
CFTypeRef CFArrayCreate(std::vector<CFTypeRef> values);

// AXValueCreate packs a point, size, rect or range (given by `value`, of the
// C type that `type` names); it gives nothing for another type.
CFTypeRef AXValueCreate(AXValueType type, const void* value);
// Unpacks into `out` (of the C type that `type` names); false when the value
// is not an AXValue of that type.
bool AXValueGetValue(const CFTypeRef& value, AXValueType type, void* out);

bool CFEqual(const AXUIElementRef& a, const AXUIElementRef& b);

// ---------------------------------------------------------------------------
// Accessibility

bool AXIsProcessTrusted();
AXUIElementRef AXUIElementCreateApplication(pid_t pid);
AXUIElementRef AXUIElementCreateSystemWide();
AXError AXUIElementCopyAttributeValue(const AXUIElementRef& element, const std::string& attribute,
                                      CFTypeRef* value);
// `values` receives an array with one entry per name; a failed attribute
// comes back as an error value in its place.
AXError AXUIElementCopyMultipleAttributeValues(const AXUIElementRef& element,
                                               const std::vector<std::string>& attributes,
                                               uint32_t options, CFTypeRef* values);
AXError AXUIElementCopyParameterizedAttributeValue(const AXUIElementRef& element,
                                                   const std::string& attribute,
                                                   const CFTypeRef& parameter, CFTypeRef* value);
AXError AXUIElementSetAttributeValue(const AXUIElementRef& element, const std::string& attribute,
                                     const CFTypeRef& value);
AXError AXUIElementIsAttributeSettable(const AXUIElementRef& element, const std::string& attribute,
                                       bool* settable);
AXError AXUIElementCopyElementAtPosition(const AXUIElementRef& application, float x, float y,
                                         AXUIElementRef* element);
AXError AXUIElementGetPid(const AXUIElementRef& element, pid_t* pid);
AXError AXUIElementPerformAction(const AXUIElementRef& element, const std::string& action);
AXError AXUIElementSetMessagingTimeout(const AXUIElementRef& element, float timeoutInSeconds);

// ---------------------------------------------------------------------------
// Workspace and running applications

struct NSRunningApplicationImpl;
using NSRunningApplicationRef = std::shared_ptr<NSRunningApplicationImpl>;

NSRunningApplicationRef NSWorkspaceFrontmostApplication();
std::vector<NSRunningApplicationRef> NSWorkspaceRunningApplications();
NSRunningApplicationRef NSRunningApplicationWithProcessIdentifier(pid_t pid);

// Live questions: each asks the platform at the moment of the call.
pid_t processIdentifier(const NSRunningApplicationRef& app);
std::optional<std::string> localizedName(const NSRunningApplicationRef& app);
std::optional<std::string> bundleIdentifier(const NSRunningApplicationRef& app);
int activationPolicy(const NSRunningApplicationRef& app);  // 0: ordinary app
bool isActive(const NSRunningApplicationRef& app);

// ---------------------------------------------------------------------------
// Screen

struct NSScreen {
  CGRect frame;
  double backingScaleFactor = 1;
};
std::optional<NSScreen> NSScreenMainScreen();

// ---------------------------------------------------------------------------
// Events

using CGEventFlags = uint64_t;
using CGKeyCode = uint16_t;
using CGEventType = uint32_t;
using CGEventField = uint32_t;
using CGEventMask = uint64_t;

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
enum CGEventTapPlacement : uint32_t { kCGHeadInsertEventTap = 0, kCGTailAppendEventTap = 1 };
enum CGEventTapOptions : uint32_t { kCGEventTapOptionDefault = 0, kCGEventTapOptionListenOnly = 1 };

constexpr CGEventType kCGEventNull = 0;
constexpr CGEventType kCGEventLeftMouseDown = 1;
constexpr CGEventType kCGEventLeftMouseUp = 2;
constexpr CGEventType kCGEventRightMouseDown = 3;
constexpr CGEventType kCGEventRightMouseUp = 4;
constexpr CGEventType kCGEventMouseMoved = 5;
constexpr CGEventType kCGEventLeftMouseDragged = 6;
constexpr CGEventType kCGEventRightMouseDragged = 7;
constexpr CGEventType kCGEventKeyDown = 10;
constexpr CGEventType kCGEventKeyUp = 11;
constexpr CGEventType kCGEventFlagsChanged = 12;
constexpr CGEventType kCGEventScrollWheel = 22;
constexpr CGEventType kCGEventOtherMouseDown = 25;
constexpr CGEventType kCGEventOtherMouseUp = 26;
constexpr CGEventType kCGEventOtherMouseDragged = 27;
constexpr CGEventType kCGEventTapDisabledByTimeout = 0xFFFFFFFE;
constexpr CGEventType kCGEventTapDisabledByUserInput = 0xFFFFFFFF;
constexpr CGEventType kCGAnyInputEventType = 0xFFFFFFFF;

constexpr CGEventField kCGMouseEventButtonNumber = 3;
constexpr CGEventField kCGKeyboardEventKeycode = 9;
constexpr CGEventField kCGEventSourceUnixProcessID = 41;

constexpr CGEventFlags kCGEventFlagMaskShift = 0x20000;
constexpr CGEventFlags kCGEventFlagMaskControl = 0x40000;
constexpr CGEventFlags kCGEventFlagMaskAlternate = 0x80000;
constexpr CGEventFlags kCGEventFlagMaskCommand = 0x100000;

struct CGEventSourceImpl;
using CGEventSourceRef = std::shared_ptr<CGEventSourceImpl>;
struct CGEventImpl;
using CGEventRef = std::shared_ptr<CGEventImpl>;

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID state);
CGEventRef CGEventCreateKeyboardEvent(const CGEventSourceRef& source, CGKeyCode key, bool keyDown);
void CGEventSetFlags(const CGEventRef& event, CGEventFlags flags);
CGEventFlags CGEventGetFlags(const CGEventRef& event);
CGEventType CGEventGetType(const CGEventRef& event);
int64_t CGEventGetIntegerValueField(const CGEventRef& event, CGEventField field);
void CGEventPost(CGEventTapLocation tap, const CGEventRef& event);
void CGEventPostToPid(pid_t pid, const CGEventRef& event);
double CGEventSourceSecondsSinceLastEventType(CGEventSourceStateID state, CGEventType type);
bool CGEventSourceKeyState(CGEventSourceStateID state, CGKeyCode key);
CGEventFlags CGEventSourceFlagsState(CGEventSourceStateID state);
bool CGPreflightListenEventAccess();
// The login session's properties as a dictionary value, or nothing.
CFTypeRef CGSessionCopyCurrentDictionary();

// Event taps and the current thread's run loop.
struct CFMachPortImpl;
using CFMachPortRef = std::shared_ptr<CFMachPortImpl>;
struct CFRunLoopSourceImpl;
using CFRunLoopSourceRef = std::shared_ptr<CFRunLoopSourceImpl>;
struct CGEventTapProxyImpl;
using CGEventTapProxy = CGEventTapProxyImpl*;
using CGEventTapCallBack = CGEventRef (*)(CGEventTapProxy proxy, CGEventType type, CGEventRef event,
                                          void* userInfo);

CFMachPortRef CGEventTapCreate(CGEventTapLocation tap, CGEventTapPlacement place,
                               CGEventTapOptions options, CGEventMask eventsOfInterest,
                               CGEventTapCallBack callback, void* userInfo);
void CGEventTapEnable(const CFMachPortRef& tap, bool enable);
CFRunLoopSourceRef CFMachPortCreateRunLoopSource(const CFMachPortRef& port);
// Adds to the current run loop in the common modes.
void CFRunLoopAddSource(const CFRunLoopSourceRef& source);
// A repeating timer on the current run loop (NSTimer scheduledTimerWithTimeInterval:repeats:block:).
void NSTimerScheduleRepeating(double intervalSeconds, std::function<void()> block);
// Runs the current run loop; returns only when it has nothing left to run.
void NSRunLoopRun();

// The global monitor (NSEvent addGlobalMonitorForEventsMatchingMask:handler:).
struct NSEventMonitorImpl;
using NSEventMonitorRef = std::shared_ptr<NSEventMonitorImpl>;
using NSEventMask = uint64_t;
NSEventMonitorRef NSEventAddGlobalMonitorForEventsMatchingMask(
    NSEventMask mask, std::function<void(const CGEventRef&)> handler);

// ---------------------------------------------------------------------------
// Process services

uint64_t monotonicNanos();          // uptime, nanoseconds
double wallClockSeconds();          // seconds since an epoch
void sleepMicros(uint32_t micros);  // blocks the calling thread
