// Input services of the simulated desktop: the input-monitoring permission,
// the login-session dictionary, event-source key and flag state, event taps,
// the global event monitor, repeating timers and the run loop that delivers a
// scripted stream of events at virtual times. All of it is read from the
// scenario's "input" section on first use (docs/scenario.md).
#include <algorithm>
#include <cmath>

#include "run_loop.h"
#include "sim.h"

using sim::json;

namespace {

struct StreamEvent {
  uint64_t atNs = 0;
  CGEventImpl event;
  bool toSelf = false;  // sent to the program itself: global monitors never see it
};

// One step of the key and flag state: each field given replaces the state
// from `atNs` on.
struct StateStep {
  uint64_t atNs = 0;
  std::optional<std::set<int64_t>> keys, postedKeys;
  std::optional<CGEventFlags> flags, postedFlags;
  // The combined session state given outright (null: back to keys plus posted).
  std::optional<std::optional<std::set<int64_t>>> sessionKeys;
  std::optional<std::optional<CGEventFlags>> sessionFlags;
};

struct Input {
  bool listenAccess = true;
  bool tapFails = false;
  bool monitorFails = false;
  CFTypeRef session;
  std::vector<StreamEvent> stream;  // sorted by time
  size_t nextEvent = 0;
  std::vector<StateStep> steps;  // sorted by time
  size_t nextStep = 0;
  // The state the steps have built so far. Keys and flags held through the
  // hardware (the HID state) and those held only through posted events; the
  // combined session state is both.
  std::set<int64_t> keys, postedKeys;
  CGEventFlags flags = 0, postedFlags = 0;
  // When set, the combined session state answers these instead.
  std::optional<std::set<int64_t>> sessionKeys;
  std::optional<CGEventFlags> sessionFlags;
  uint64_t endNs = 0;
};

const std::map<std::string, CGEventType> kTypeNames = {
    {"leftMouseDown", kCGEventLeftMouseDown},
    {"leftMouseUp", kCGEventLeftMouseUp},
    {"rightMouseDown", kCGEventRightMouseDown},
    {"rightMouseUp", kCGEventRightMouseUp},
    {"mouseMoved", kCGEventMouseMoved},
    {"leftMouseDragged", kCGEventLeftMouseDragged},
    {"rightMouseDragged", kCGEventRightMouseDragged},
    {"keyDown", kCGEventKeyDown},
    {"keyUp", kCGEventKeyUp},
    {"flagsChanged", kCGEventFlagsChanged},
    {"scrollWheel", kCGEventScrollWheel},
    {"otherMouseDown", kCGEventOtherMouseDown},
    {"otherMouseUp", kCGEventOtherMouseUp},
    {"otherMouseDragged", kCGEventOtherMouseDragged},
    {"tapDisabledByTimeout", kCGEventTapDisabledByTimeout},
    {"tapDisabledByUserInput", kCGEventTapDisabledByUserInput},
};

const std::map<std::string, CGEventFlags> kFlagNames = {
    {"capsLock", 0x10000},
    {"shift", kCGEventFlagMaskShift},
    {"control", kCGEventFlagMaskControl},
    {"option", kCGEventFlagMaskAlternate},
    {"command", kCGEventFlagMaskCommand},
    {"fn", 0x800000},
};

Input* gInput = nullptr;

bool boolean(const json& j, const std::string& path) {
  if (!j.is_boolean()) sim::scenarioError(path, "expected true or false");
  return j.get<bool>();
}

uint64_t timeNs(const json& j, const std::string& path) {
  if (!j.is_number() || !std::isfinite(j.get<double>()) || j.get<double>() < 0 ||
      j.get<double>() > 1e12)
    sim::scenarioError(path, "expected a time in milliseconds (0 or more)");
  return static_cast<uint64_t>(std::llround(j.get<double>() * 1e6));
}

int64_t integer(const json& j, const std::string& path) {
  if (!j.is_number_integer()) sim::scenarioError(path, "expected an integer");
  return j.get<int64_t>();
}

CGEventType eventType(const json& j, const std::string& path) {
  if (j.is_string()) {
    auto it = kTypeNames.find(j.get<std::string>());
    if (it == kTypeNames.end()) sim::scenarioError(path, "unknown event type name");
    return it->second;
  }
  int64_t v = integer(j, path);
  if (v < 0 || v > 0xFFFFFFFF) sim::scenarioError(path, "expected an event type (0 to 4294967295)");
  return static_cast<CGEventType>(v);
}

// An integer, or a list of modifier names.
CGEventFlags eventFlags(const json& j, const std::string& path) {
  if (j.is_array()) {
    CGEventFlags out = 0;
    for (size_t i = 0; i < j.size(); ++i) {
      std::string p = path + "[" + std::to_string(i) + "]";
      if (!j[i].is_string() || !kFlagNames.count(j[i].get<std::string>()))
        sim::scenarioError(p, "expected a modifier name: shift, control, option, command, capsLock or fn");
      out |= kFlagNames.at(j[i].get<std::string>());
    }
    return out;
  }
  if (!j.is_number_unsigned()) sim::scenarioError(path, "expected flags: an integer or a list of modifier names");
  return j.get<CGEventFlags>();
}

std::set<int64_t> keyList(const json& j, const std::string& path) {
  if (!j.is_array()) sim::scenarioError(path, "expected a list of key codes");
  std::set<int64_t> out;
  for (size_t i = 0; i < j.size(); ++i) out.insert(integer(j[i], path + "[" + std::to_string(i) + "]"));
  return out;
}

StreamEvent streamEvent(const json& j, const std::string& path) {
  if (!j.is_object()) sim::scenarioError(path, "expected an event object");
  if (!j.contains("atMs")) sim::scenarioError(path, "every event needs \"atMs\"");
  if (!j.contains("type")) sim::scenarioError(path, "every event needs \"type\"");
  StreamEvent e;
  e.event.fields[kCGEventSourceUnixProcessID] = 0;  // hardware unless a pid is given
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    std::string p = path + "." + k;
    if (k == "atMs") {
      e.atNs = timeNs(it.value(), p);
    } else if (k == "type") {
      e.event.type = eventType(it.value(), p);
    } else if (k == "pid") {
      e.event.fields[kCGEventSourceUnixProcessID] = integer(it.value(), p);
    } else if (k == "key") {
      e.event.fields[kCGKeyboardEventKeycode] = integer(it.value(), p);
    } else if (k == "button") {
      e.event.fields[kCGMouseEventButtonNumber] = integer(it.value(), p);
    } else if (k == "flags") {
      e.event.flags = eventFlags(it.value(), p);
    } else if (k == "toSelf") {
      e.toSelf = boolean(it.value(), p);
    } else if (k != "comment") {
      sim::scenarioError(p, "unknown event key (atMs, type, pid, key, button, flags, toSelf)");
    }
  }
  e.event.keyDown = e.event.type == kCGEventKeyDown;
  return e;
}

StateStep stateStep(const json& j, const std::string& path) {
  if (!j.is_object() || !j.contains("atMs")) sim::scenarioError(path, "every state step needs \"atMs\"");
  StateStep s;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    std::string p = path + "." + k;
    if (k == "atMs") {
      s.atNs = timeNs(it.value(), p);
    } else if (k == "keys") {
      s.keys = keyList(it.value(), p);
    } else if (k == "postedKeys") {
      s.postedKeys = keyList(it.value(), p);
    } else if (k == "flags") {
      s.flags = eventFlags(it.value(), p);
    } else if (k == "postedFlags") {
      s.postedFlags = eventFlags(it.value(), p);
    } else if (k == "sessionKeys") {
      s.sessionKeys.emplace();  // given: null leaves the inner value empty
      if (!it.value().is_null()) *s.sessionKeys = keyList(it.value(), p);
    } else if (k == "sessionFlags") {
      s.sessionFlags.emplace();
      if (!it.value().is_null()) *s.sessionFlags = eventFlags(it.value(), p);
    } else if (k != "comment") {
      sim::scenarioError(p, "unknown state key (atMs, keys, flags, postedKeys, postedFlags, sessionKeys, sessionFlags)");
    }
  }
  return s;
}

void load(Input& in) {
  in.session = sim::parseValue(json{{"dict", {{"kCGSSessionOnConsoleKey", true}}}}, "$.input.session");
  const json& s = sim::desktop().scenario;
  if (!s.contains("input")) return;
  const json& j = s["input"];
  if (!j.is_object()) sim::scenarioError("$.input", "expected an object");
  bool endGiven = false;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    const json& v = it.value();
    std::string p = "$.input." + k;
    if (k == "listenAccess") {
      in.listenAccess = boolean(v, p);
    } else if (k == "tapFails") {
      in.tapFails = boolean(v, p);
    } else if (k == "monitorFails") {
      in.monitorFails = boolean(v, p);
    } else if (k == "session") {
      in.session = sim::parseValue(v, p);
    } else if (k == "stream") {
      if (!v.is_array()) sim::scenarioError(p, "expected an array of events");
      for (size_t i = 0; i < v.size(); ++i)
        in.stream.push_back(streamEvent(v[i], p + "[" + std::to_string(i) + "]"));
    } else if (k == "state") {
      if (!v.is_array()) sim::scenarioError(p, "expected an array of state steps");
      for (size_t i = 0; i < v.size(); ++i) in.steps.push_back(stateStep(v[i], p + "[" + std::to_string(i) + "]"));
    } else if (k == "endMs") {
      in.endNs = timeNs(v, p);
      endGiven = true;
    } else if (k != "comment") {
      sim::scenarioError(p, "unknown input key (listenAccess, tapFails, monitorFails, session, stream, state, endMs)");
    }
  }
  std::stable_sort(in.stream.begin(), in.stream.end(),
                   [](const StreamEvent& a, const StreamEvent& b) { return a.atNs < b.atNs; });
  std::stable_sort(in.steps.begin(), in.steps.end(),
                   [](const StateStep& a, const StateStep& b) { return a.atNs < b.atNs; });
  if (!endGiven) {
    // A script without an end stops after its last item.
    if (!in.stream.empty()) in.endNs = std::max(in.endNs, in.stream.back().atNs);
    if (!in.steps.empty()) in.endNs = std::max(in.endNs, in.steps.back().atNs);
  }
}

Input& input() {
  if (!gInput) {
    sim::desktop();  // the scenario first: its errors come before ours
    gInput = new Input();  // lives for the whole process
    load(*gInput);
  }
  return *gInput;
}

// Virtual time: the desktop's clock, moved on by the loop's waits.
struct VirtualClock final : runloop::Clock {
  uint64_t nowNs() override { return sim::desktop().nowNs; }
  void wait(uint64_t deadlineNs, std::vector<pollfd>&) override {
    uint64_t now = sim::desktop().nowNs;
    if (deadlineNs != runloop::kNoDeadline && deadlineNs > now) sim::advanceNs(deadlineNs - now);
  }
};

// The loop delivers the scripted stream at its times and ends at the
// script's end.
runloop::Loop& runLoop() {
  static runloop::Loop* loop = [] {
    static VirtualClock clock;
    auto* l = new runloop::Loop(clock);  // lives for the whole process
    l->setScript({[]() -> std::optional<uint64_t> {
                    Input& in = input();
                    if (in.nextEvent >= in.stream.size()) return std::nullopt;
                    return in.stream[in.nextEvent].atNs;
                  },
                  [] {
                    const StreamEvent& e = input().stream[input().nextEvent++];
                    runLoop().deliver(
                        e.event.type, [&e] { return std::make_shared<CGEventImpl>(e.event); }, !e.toSelf);
                  }});
    return l;
  }();
  return *loop;
}

// Applies the state steps that have come due.
Input& stateNow() {
  Input& in = input();
  uint64_t now = sim::desktop().nowNs;
  while (in.nextStep < in.steps.size() && in.steps[in.nextStep].atNs <= now) {
    const StateStep& s = in.steps[in.nextStep++];
    if (s.keys) in.keys = *s.keys;
    if (s.postedKeys) in.postedKeys = *s.postedKeys;
    if (s.flags) in.flags = *s.flags;
    if (s.postedFlags) in.postedFlags = *s.postedFlags;
    if (s.sessionKeys) in.sessionKeys = *s.sessionKeys;
    if (s.sessionFlags) in.sessionFlags = *s.sessionFlags;
  }
  return in;
}

}  // namespace

bool CGPreflightListenEventAccess() { return input().listenAccess; }

CFTypeRef CGSessionCopyCurrentDictionary() { return input().session; }

bool CGEventSourceKeyState(CGEventSourceStateID state, CGKeyCode key) {
  Input& in = stateNow();
  if (state == kCGEventSourceStateHIDSystemState) return in.keys.count(key) > 0;
  if (state == kCGEventSourceStateCombinedSessionState) {
    if (in.sessionKeys) return in.sessionKeys->count(key) > 0;
    return in.keys.count(key) > 0 || in.postedKeys.count(key) > 0;
  }
  return false;
}

CGEventFlags CGEventSourceFlagsState(CGEventSourceStateID state) {
  Input& in = stateNow();
  if (state == kCGEventSourceStateHIDSystemState) return in.flags;
  if (state == kCGEventSourceStateCombinedSessionState)
    return in.sessionFlags ? *in.sessionFlags : in.flags | in.postedFlags;
  return 0;
}

CFMachPortRef CGEventTapCreate(CGEventTapLocation, CGEventTapPlacement, CGEventTapOptions,
                               CGEventMask eventsOfInterest, CGEventTapCallBack callback,
                               void* userInfo) {
  Input& in = input();
  // A tap needs the accessibility or the input-monitoring permission.
  if (in.tapFails || (!sim::desktop().trusted && !in.listenAccess)) return nullptr;
  return runLoop().createTap(eventsOfInterest, callback, userInfo);
}

void CGEventTapEnable(const CFMachPortRef& tap, bool enable) { runloop::Loop::enableTap(tap, enable); }

CFRunLoopSourceRef CFMachPortCreateRunLoopSource(const CFMachPortRef& port) {
  return runloop::Loop::sourceOf(port);
}

void CFRunLoopAddSource(const CFRunLoopSourceRef& source) { runLoop().addSource(source); }

void NSTimerScheduleRepeating(double intervalSeconds, std::function<void()> block) {
  runLoop().addTimer(intervalSeconds, std::move(block));
}

NSEventMonitorRef NSEventAddGlobalMonitorForEventsMatchingMask(
    NSEventMask mask, std::function<void(const CGEventRef&)> handler) {
  if (input().monitorFails) return nullptr;
  return runLoop().addMonitor(mask, std::move(handler));
}

// Delivers the stream and fires the timers in time order (at equal times the
// events come first) until the script's end time, then returns. A run loop
// with no source, timer or monitor returns at once.
void NSRunLoopRun() {
  Input& in = input();
  runLoop().run(in.endNs);
}
