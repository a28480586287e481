// desk.h over the simulator's platform calls. Compiled only into
// libdeskhand_simdesk, next to the simulator, never with the native names.
#include "desk.h"

#include <cmath>

#include "platform.h"

namespace desk {

namespace {

template <class T>
std::shared_ptr<T> as(const Handle& handle) {
  return std::static_pointer_cast<T>(std::const_pointer_cast<void>(handle));
}

// A tap as the double holds it: the simulator's port and the handler its
// callback reaches through userInfo. Run-loop sources keep it alive, so the
// simulator never calls into a tap that has gone.
struct Tap {
  CFMachPortRef port;
  TapHandler handler;
};

struct Source {
  CFRunLoopSourceRef source;
  std::shared_ptr<Tap> tap;
};

// Sources added to the run loop stay for the life of the process, as the
// simulator's run loop keeps them.
std::vector<Handle>& addedSources() {
  static auto* sources = new std::vector<Handle>();
  return *sources;
}

Value toValue(const CFValue& v) {
  Value out;
  switch (v.kind) {
    case CFKind::string: out.kind = native::Kind::string; out.text = v.string; break;
    case CFKind::url: out.kind = native::Kind::url; out.text = v.string; break;
    case CFKind::attributedString: out.kind = native::Kind::attributedString; out.text = v.string; break;
    case CFKind::number:
      out.kind = native::Kind::number;
      // The simulator keeps both readings; one whose readings agree is an
      // integer number, as an application would answer it.
      out.isFloat = !(static_cast<double>(v.integer) == v.real && !(v.real == 0 && std::signbit(v.real)));
      out.integer = v.integer;
      out.real = v.real;
      break;
    case CFKind::boolean: out.kind = native::Kind::boolean; out.boolean = v.boolean; break;
    case CFKind::element:
      if (!v.element) return out;  // kind none
      out.kind = native::Kind::element;
      out.element = v.element;
      break;
    case CFKind::array:
      out.kind = native::Kind::array;
      for (const CFTypeRef& item : v.array) out.items.push_back(item ? toValue(*item) : Value{});
      break;
    case CFKind::dictionary:
      out.kind = native::Kind::dictionary;
      for (const auto& [key, item] : v.dictionary) {
        out.keys.push_back(key);
        out.items.push_back(item ? toValue(*item) : Value{});
      }
      break;
    case CFKind::axValue:
      out.kind = native::Kind::axValue;
      out.axType = static_cast<native::AXType>(v.axType);
      out.x = v.rect.origin.x;
      out.y = v.rect.origin.y;
      out.width = v.rect.size.width;
      out.height = v.rect.size.height;
      out.location = v.range.location;
      out.length = v.range.length;
      break;
    case CFKind::error: out.kind = native::Kind::error; out.error = v.error; break;
  }
  return out;
}

std::optional<Value> toValue(const CFTypeRef& v) {
  if (!v) return std::nullopt;
  return toValue(*v);
}

CFTypeRef fromValue(const Value& v) {
  switch (v.kind) {
    case native::Kind::none: return nullptr;
    case native::Kind::string: return CFStringCreate(v.text);
    case native::Kind::number: return v.isFloat ? CFNumberCreate(v.real) : CFNumberCreateInt(v.integer);
    case native::Kind::boolean: return CFBooleanCreate(v.boolean);
    case native::Kind::element: return CFElementCreate(as<AXElementImpl>(v.element));
    case native::Kind::array: {
      std::vector<CFTypeRef> items;
      for (const Value& item : v.items) items.push_back(fromValue(item));
      return CFArrayCreate(std::move(items));
    }
    case native::Kind::axValue:
      switch (v.axType) {
        case native::axPoint: {
          CGPoint p{v.x, v.y};
          return AXValueCreate(kAXValueCGPointType, &p);
        }
        case native::axSize: {
          CGSize s{v.width, v.height};
          return AXValueCreate(kAXValueCGSizeType, &s);
        }
        case native::axRect: {
          CGRect r{{v.x, v.y}, {v.width, v.height}};
          return AXValueCreate(kAXValueCGRectType, &r);
        }
        case native::axRange: {
          CFRange r{v.location, v.length};
          return AXValueCreate(kAXValueCFRangeType, &r);
        }
        default: return nullptr;
      }
    case native::Kind::url:
    case native::Kind::attributedString: {
      auto out = std::make_shared<CFValue>();
      out->kind = v.kind == native::Kind::url ? CFKind::url : CFKind::attributedString;
      out->string = v.text;
      return out;
    }
    case native::Kind::dictionary: {
      auto out = std::make_shared<CFValue>();
      out->kind = CFKind::dictionary;
      for (size_t i = 0; i < v.items.size() && i < v.keys.size(); ++i)
        out->dictionary.emplace_back(v.keys[i], fromValue(v.items[i]));
      return out;
    }
    case native::Kind::error: {
      auto out = std::make_shared<CFValue>();
      out->kind = CFKind::error;
      out->error = v.error;
      return out;
    }
  }
  return nullptr;
}

CGEventRef simTapCallback(CGEventTapProxy, CGEventType type, CGEventRef event, void* userInfo) {
  auto* tap = static_cast<Tap*>(userInfo);
  return as<CGEventImpl>(tap->handler(type, event));
}

}  // namespace

bool trusted() { return AXIsProcessTrusted(); }
Handle createApplication(int32_t pid) { return AXUIElementCreateApplication(pid); }
Handle createSystemWide() { return AXUIElementCreateSystemWide(); }
bool equal(const Handle& a, const Handle& b) { return CFEqual(as<AXElementImpl>(a), as<AXElementImpl>(b)); }

int32_t copyAttribute(const Handle& element, const std::string& name, std::optional<Value>* value) {
  CFTypeRef out;
  AXError status = AXUIElementCopyAttributeValue(as<AXElementImpl>(element), name, &out);
  *value = toValue(out);
  return status;
}

int32_t copyMultiple(const Handle& element, const std::vector<std::string>& names, uint32_t options,
                     std::optional<Value>* values) {
  CFTypeRef out;
  AXError status = AXUIElementCopyMultipleAttributeValues(as<AXElementImpl>(element), names, options, &out);
  *values = toValue(out);
  return status;
}

int32_t copyParameterized(const Handle& element, const std::string& name, const Value& parameter,
                          std::optional<Value>* value) {
  CFTypeRef out;
  AXError status =
      AXUIElementCopyParameterizedAttributeValue(as<AXElementImpl>(element), name, fromValue(parameter), &out);
  *value = toValue(out);
  return status;
}

int32_t setAttribute(const Handle& element, const std::string& name, const Value& value) {
  return AXUIElementSetAttributeValue(as<AXElementImpl>(element), name, fromValue(value));
}

int32_t isSettable(const Handle& element, const std::string& name, bool* settable) {
  return AXUIElementIsAttributeSettable(as<AXElementImpl>(element), name, settable);
}

int32_t elementAtPosition(const Handle& application, float x, float y, Handle* element) {
  AXUIElementRef hit;
  AXError status = AXUIElementCopyElementAtPosition(as<AXElementImpl>(application), x, y, &hit);
  *element = hit;
  return status;
}

int32_t getPid(const Handle& element, int32_t* pid) {
  pid_t answer = 0;
  AXError status = AXUIElementGetPid(as<AXElementImpl>(element), &answer);
  *pid = answer;
  return status;
}

int32_t performAction(const Handle& element, const std::string& action) {
  return AXUIElementPerformAction(as<AXElementImpl>(element), action);
}

int32_t setMessagingTimeout(const Handle& element, float seconds) {
  return AXUIElementSetMessagingTimeout(as<AXElementImpl>(element), seconds);
}

Handle frontmost() { return NSWorkspaceFrontmostApplication(); }

std::vector<Handle> running() {
  std::vector<Handle> out;
  for (const NSRunningApplicationRef& app : NSWorkspaceRunningApplications()) out.push_back(app);
  return out;
}

Handle applicationWithPid(int32_t pid) { return NSRunningApplicationWithProcessIdentifier(pid); }
int32_t applicationPid(const Handle& app) { return processIdentifier(as<NSRunningApplicationImpl>(app)); }
std::optional<std::string> applicationName(const Handle& app) {
  return localizedName(as<NSRunningApplicationImpl>(app));
}
std::optional<std::string> applicationBundleId(const Handle& app) {
  return bundleIdentifier(as<NSRunningApplicationImpl>(app));
}
int applicationPolicy(const Handle& app) { return activationPolicy(as<NSRunningApplicationImpl>(app)); }
bool applicationIsActive(const Handle& app) { return isActive(as<NSRunningApplicationImpl>(app)); }

std::optional<native::Screen> mainScreen() {
  std::optional<NSScreen> screen = NSScreenMainScreen();
  if (!screen) return std::nullopt;
  native::Screen out;
  out.x = screen->frame.origin.x;
  out.y = screen->frame.origin.y;
  out.width = screen->frame.size.width;
  out.height = screen->frame.size.height;
  out.scale = screen->backingScaleFactor;
  return out;
}

Handle eventSourceCreate(int32_t state) { return CGEventSourceCreate(static_cast<CGEventSourceStateID>(state)); }
Handle keyboardEventCreate(const Handle& source, uint16_t key, bool keyDown) {
  return CGEventCreateKeyboardEvent(as<CGEventSourceImpl>(source), key, keyDown);
}
void eventSetFlags(const Handle& event, uint64_t flags) { CGEventSetFlags(as<CGEventImpl>(event), flags); }
uint64_t eventGetFlags(const Handle& event) { return CGEventGetFlags(as<CGEventImpl>(event)); }
uint32_t eventGetType(const Handle& event) { return CGEventGetType(as<CGEventImpl>(event)); }
int64_t eventGetIntegerField(const Handle& event, uint32_t field) {
  return CGEventGetIntegerValueField(as<CGEventImpl>(event), field);
}
void eventPost(uint32_t tap, const Handle& event) {
  CGEventPost(static_cast<CGEventTapLocation>(tap), as<CGEventImpl>(event));
}
void eventPostToPid(int32_t pid, const Handle& event) { CGEventPostToPid(pid, as<CGEventImpl>(event)); }
double secondsSinceLastEvent(int32_t state, uint32_t type) {
  return CGEventSourceSecondsSinceLastEventType(static_cast<CGEventSourceStateID>(state), type);
}
bool keyState(int32_t state, uint16_t key) {
  return CGEventSourceKeyState(static_cast<CGEventSourceStateID>(state), key);
}
uint64_t flagsState(int32_t state) { return CGEventSourceFlagsState(static_cast<CGEventSourceStateID>(state)); }
bool preflightListenAccess() { return CGPreflightListenEventAccess(); }
std::optional<Value> sessionDictionary() { return toValue(CGSessionCopyCurrentDictionary()); }

Handle tapCreate(uint32_t location, uint32_t placement, uint32_t options, uint64_t mask, TapHandler handler) {
  auto tap = std::make_shared<Tap>();
  tap->handler = std::move(handler);
  tap->port = CGEventTapCreate(static_cast<CGEventTapLocation>(location), static_cast<CGEventTapPlacement>(placement),
                               static_cast<CGEventTapOptions>(options), mask, simTapCallback, tap.get());
  if (!tap->port) return nullptr;
  return tap;
}

void tapEnable(const Handle& tap, bool enable) { CGEventTapEnable(as<Tap>(tap)->port, enable); }

Handle tapRunLoopSource(const Handle& tap) {
  auto source = std::make_shared<Source>();
  source->tap = as<Tap>(tap);
  source->source = CFMachPortCreateRunLoopSource(source->tap->port);
  if (!source->source) return nullptr;
  return source;
}

void runLoopAddSource(const Handle& source) {
  addedSources().push_back(source);
  CFRunLoopAddSource(as<Source>(source)->source);
}

void scheduleRepeatingTimer(double seconds, std::function<void()> block) {
  NSTimerScheduleRepeating(seconds, std::move(block));
}

void runLoopRun() { NSRunLoopRun(); }

Handle addGlobalMonitor(uint64_t mask, std::function<void(const Handle& event)> handler) {
  return NSEventAddGlobalMonitorForEventsMatchingMask(
      mask, [handler = std::move(handler)](const CGEventRef& event) { handler(event); });
}

uint64_t monotonicNanos() { return ::monotonicNanos(); }
double wallClockSeconds() { return ::wallClockSeconds(); }
void sleepMicros(uint32_t micros) { ::sleepMicros(micros); }

}  // namespace desk
