#include "commands.h"

#include <cmath>

#include "args.h"
#include "keys.h"
#include "resolve.h"
#include "text.h"

namespace strokecaster {

namespace {

constexpr uint32_t keyGapMicros = 12000;  // between key-down and key-up

[[noreturn]] void fail(const char* code) { failReason(code); }

std::string integer(int64_t value) { return std::to_string(value); }

void front() {
  NSRunningApplicationRef app = NSWorkspaceFrontmostApplication();
  if (!app) fail("no_frontmost");
  emit(appJson(app));
}

void resolve(const std::vector<std::string>& args) {
  if (args.size() < 3) fail("no_name");
  NSRunningApplicationRef app = resolveApp(args[2]);
  if (!app) fail("not_running");
  emit(appJson(app));
}

// A time the platform could not measure (NaN: no source of idle times in
// this session) is a failure, never a time of 0.
void idle() {
  double seconds[3];
  const CGEventType types[3] = {kCGAnyInputEventType, kCGEventKeyDown, kCGEventMouseMoved};
  for (int i = 0; i < 3; ++i) {
    seconds[i] = CGEventSourceSecondsSinceLastEventType(kCGEventSourceStateHIDSystemState, types[i]);
    if (std::isnan(seconds[i])) fail("idle_unavailable");
  }
  emit({{"ok", "true"},
        {"anyMs", integer(wholeMillis(seconds[0]))},
        {"keyDownMs", integer(wholeMillis(seconds[1]))},
        {"mouseMoveMs", integer(wholeMillis(seconds[2]))}});
}

// A text value of an attribute, or nothing (a failed read, another kind).
std::optional<std::string> textAttr(const AXUIElementRef& element, const std::string& name) {
  CFTypeRef value;
  if (AXUIElementCopyAttributeValue(element, name, &value) != kAXErrorSuccess || !value ||
      value->kind != CFKind::string)
    return std::nullopt;
  return value->string;
}

void role(const std::vector<std::string>& args) {
  std::optional<int32_t> pid = args.size() >= 3 ? parsePid(args[2]) : std::nullopt;
  if (!pid) fail("bad_pid");
  // Zero and negative ids go to the platform as they are; it answers with a
  // status, which is reported.
  AXUIElementRef app = AXUIElementCreateApplication(*pid);
  CFTypeRef focused;
  AXError status = AXUIElementCopyAttributeValue(app, "AXFocusedUIElement", &focused);
  if (status != kAXErrorSuccess || !focused || focused->kind != CFKind::element ||
      !focused->element) {
    emit({{"ok", "true"}, {"role", "null"}, {"valueLength", "null"}, {"axStatus", integer(status)}});
    return;
  }
  std::optional<std::string> roleName = textAttr(focused->element, "AXRole");
  std::optional<std::string> value = textAttr(focused->element, "AXValue");
  std::string length = value ? integer(static_cast<int64_t>(graphemeCount(*value))) : "null";
  emit({{"ok", "true"}, {"role", str(roleName)}, {"valueLength", length}, {"axStatus", "0"}});
}

// "post" (to the process) and "post-front" (into the system-wide stream once
// the process is frontmost). Every check comes before any event source or
// event exists.
void post(const std::vector<std::string>& args, bool global) {
  if (args.size() < 4) fail("bad_pid");
  std::optional<int32_t> pid = parsePid(args[2]);
  if (!pid || *pid <= 0) fail("bad_pid");
  Keystroke stroke;
  std::optional<std::string> modifiers;
  if (args.size() >= 5) modifiers = args[4];
  if (auto refused = checkKeystroke(args[3], modifiers, stroke)) failReason(*refused);
  if (!AXIsProcessTrusted()) fail("accessibility_not_trusted");
  if (global) {
    NSRunningApplicationRef frontApp = NSWorkspaceFrontmostApplication();
    if (!frontApp || processIdentifier(frontApp) != *pid) fail("not_frontmost");
  }
  CGEventSourceRef source = CGEventSourceCreate(kCGEventSourceStateHIDSystemState);
  if (!source) fail("event_create_failed");
  CGEventRef down = CGEventCreateKeyboardEvent(source, stroke.code, true);
  CGEventRef up = CGEventCreateKeyboardEvent(source, stroke.code, false);
  if (!down || !up) fail("event_create_failed");
  // Modifiers travel only as flags on the two events.
  CGEventSetFlags(down, stroke.flags);
  CGEventSetFlags(up, stroke.flags);
  if (global) {
    CGEventPost(kCGHIDEventTap, down);
    sleepMicros(keyGapMicros);
    CGEventPost(kCGHIDEventTap, up);
  } else {
    CGEventPostToPid(*pid, down);
    sleepMicros(keyGapMicros);
    CGEventPostToPid(*pid, up);
  }
  emit({{"ok", "true"},
        {"key", str(stroke.name)},
        {"pid", integer(*pid)},
        {"via", global ? "\"global\"" : "\"pid\""}});
}

}  // namespace

Pairs appJson(const NSRunningApplicationRef& app) {
  return {{"ok", "true"},
          {"name", str(localizedName(app))},
          {"bundleId", str(bundleIdentifier(app))},
          {"pid", integer(processIdentifier(app))}};
}

NSRunningApplicationRef resolveApp(const std::string& query) {
  std::string q = norm(query);
  if (q.empty()) return nullptr;
  std::vector<NSRunningApplicationRef> ordinary;
  std::vector<std::string> keys;
  for (NSRunningApplicationRef& app : NSWorkspaceRunningApplications()) {
    if (activationPolicy(app) != 0) continue;
    keys.push_back(norm(localizedName(app).value_or("")));
    ordinary.push_back(std::move(app));
  }
  std::optional<size_t> found = pickByName(keys, q);
  return found ? ordinary[*found] : nullptr;
}

int64_t wholeMillis(double seconds) {
  double ms = std::trunc(seconds * 1000.0);
  if (std::isnan(ms)) return 0;
  if (ms >= 9.2233720368547758e18) return INT64_MAX;
  if (ms < -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64_t>(ms);
}

int run(const std::vector<std::string>& args) {
  if (args.size() < 2) fail("no_command");
  const std::string& command = args[1];
  if (command == "front") {
    front();
  } else if (command == "resolve") {
    resolve(args);
  } else if (command == "idle") {
    idle();
  } else if (command == "role") {
    role(args);
  } else if (command == "post" || command == "post-front") {
    post(args, command == "post-front");
  } else {
    fail("unknown_command");
  }
  return 0;
}

}  // namespace strokecaster
