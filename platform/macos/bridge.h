// The bridge between the platform layer and the native frameworks.
//
// common/platform.h gives its own types the native names (AXUIElementRef,
// CFTypeRef, CGPoint, kAXErrorSuccess...), so no file can see it together
// with the native headers. The backend is therefore split in two: the
// native_*.cpp and native_*.mm files include only the native headers and
// this one; the platform_*.cpp files include only platform.h and this one.
// What crosses between them is declared here in plain C++ types.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace native {

// One owned reference to a CoreFoundation (or Objective-C) object; the last
// copy to go releases it (native_cf.h makes them). Null: no object.
using Object = std::shared_ptr<const void>;

// The kinds of value the accessibility API answers with, as the bridge
// carries them. `none` stands for a value of a kind no program reads (data,
// dates, null...): it keeps its place in an array.
enum class Kind : uint8_t {
  none,
  string,
  number,
  boolean,
  element,
  array,
  axValue,
  url,
  attributedString,
  dictionary,
  error,  // an AXValue holding a status (multiple-attribute reads)
};

// AXValue types, by their native numbers.
enum AXType : uint32_t { axIllegal = 0, axPoint = 1, axSize = 2, axRect = 3, axRange = 4, axError = 5 };

struct Value {
  Kind kind = Kind::none;
  std::string text;  // string, url (its absolute string), attributedString (its characters)
  bool isFloat = false;  // number: CFNumberIsFloatType
  int64_t integer = 0;   // number read as a 64-bit integer (integer numbers)
  double real = 0;       // number read as a double (floating-point numbers)
  bool boolean = false;
  Object element;  // an AXUIElementRef
  std::vector<Value> items;       // array: its entries; dictionary: its values
  std::vector<std::string> keys;  // dictionary: the text key of each value in `items`
  AXType axType = axIllegal;
  double x = 0, y = 0, width = 0, height = 0;  // point: x y; size: width height; rect: all
  int64_t location = 0, length = 0;            // range, UTF-16 units
  int32_t error = 0;                           // error
};

// ---------------------------------------------------------------------------
// Accessibility (native_ax.cpp). Statuses are AXError numbers.

bool axIsProcessTrusted();
Object axCreateApplication(int32_t pid);
Object axCreateSystemWide();
bool cfEqual(const Object& a, const Object& b);
int32_t axCopyAttribute(const Object& element, const std::string& name, std::optional<Value>* value);
int32_t axCopyMultiple(const Object& element, const std::vector<std::string>& names, uint32_t options,
                       std::optional<Value>* values);
int32_t axCopyParameterized(const Object& element, const std::string& name, const Value& parameter,
                            std::optional<Value>* value);
int32_t axSetAttribute(const Object& element, const std::string& name, const Value& value);
int32_t axIsSettable(const Object& element, const std::string& name, bool* settable);
int32_t axElementAtPosition(const Object& application, float x, float y, Object* element);
int32_t axGetPid(const Object& element, int32_t* pid);
int32_t axPerformAction(const Object& element, const std::string& action);
int32_t axSetMessagingTimeout(const Object& element, float seconds);

// ---------------------------------------------------------------------------
// Workspace, screen, timers, run loop and global monitor (native_appkit.mm).
// Applications are NSRunningApplication objects.

Object workspaceFrontmost();
std::vector<Object> workspaceRunning();
Object applicationWithPid(int32_t pid);
int32_t applicationPid(const Object& app);
std::optional<std::string> applicationName(const Object& app);
std::optional<std::string> applicationBundleId(const Object& app);
int applicationPolicy(const Object& app);
bool applicationIsActive(const Object& app);

struct Screen {
  double x = 0, y = 0, width = 0, height = 0;
  double scale = 1;
};
std::optional<Screen> mainScreen();

void scheduleRepeatingTimer(double seconds, std::function<void()> block);
void runLoopRun();
// The handler gets the CGEvent behind each NSEvent (null when it has none).
Object addGlobalMonitor(uint64_t mask, std::function<void(const Object& cgEvent)> handler);

// ---------------------------------------------------------------------------
// Events (native_events.cpp). Events and sources are CGEvent(Source) objects;
// numbers are the native ones.

Object eventSourceCreate(int32_t state);
Object keyboardEventCreate(const Object& source, uint16_t key, bool keyDown);
void eventSetFlags(const Object& event, uint64_t flags);
uint64_t eventGetFlags(const Object& event);
uint32_t eventGetType(const Object& event);
int64_t eventGetIntegerField(const Object& event, uint32_t field);
void eventPost(uint32_t tap, const Object& event);
void eventPostToPid(int32_t pid, const Object& event);
double secondsSinceLastEvent(int32_t state, uint32_t type);
bool keyState(int32_t state, uint16_t key);
uint64_t flagsState(int32_t state);
bool preflightListenAccess();
std::optional<Value> sessionDictionary();

// A tap's handler gets the native proxy, the type and the event (null for
// the notices that the tap was disabled), and returns the event to pass on:
// the one it got, another one, or null to drop it.
using TapHandler = std::function<Object(void* proxy, uint32_t type, const Object& event)>;
// The tap's mach port; releasing the last copy invalidates the tap.
Object tapCreate(uint32_t location, uint32_t placement, uint32_t options, uint64_t mask,
                 TapHandler handler);
void tapEnable(const Object& tap, bool enable);
Object tapRunLoopSource(const Object& tap);
// Adds the source to the current thread's run loop in the common modes.
void runLoopAddSource(const Object& source);

// ---------------------------------------------------------------------------
// Process services (native_process.cpp); the wall clock and sleeps are POSIX
// and need no bridge.

uint64_t uptimeNanos();

}  // namespace native
