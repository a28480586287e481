// Event records of the simulated desktop (fields and flags), event sources,
// keyboard events, posting and idle times. Every posted event is journaled;
// the scenario's "events" section scripts idle times and creation failures.
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "sim.h"

void CGEventSetFlags(const CGEventRef& event, CGEventFlags flags) {
  if (event) event->flags = flags;
}

CGEventFlags CGEventGetFlags(const CGEventRef& event) { return event ? event->flags : 0; }

CGEventType CGEventGetType(const CGEventRef& event) { return event ? event->type : kCGEventNull; }

int64_t CGEventGetIntegerValueField(const CGEventRef& event, CGEventField field) {
  if (!event) return 0;
  auto it = event->fields.find(field);
  return it == event->fields.end() ? 0 : it->second;
}

namespace {

using sim::json;

// The scenario's "events" section, read on the first call that needs it so
// that programs which never post pay nothing for it.
// Seconds since the last event of each type, at the clock's start.
struct IdleTable {
  std::map<CGEventType, double> seconds;
  double anySeconds = 0;  // also the answer for a type not listed
};

struct EventScript {
  IdleTable hid, session;  // the hardware state (1); the combined session state (0)
  bool idleFixed = false;  // idle times stay as scripted instead of growing with the clock
  bool idleUnknown = false;  // nothing measures idle times: every one is NaN
  uint64_t startNs = 0;
  bool failSourceCreate = false;
  bool failKeyDown = false, failKeyUp = false;
};

double seconds(const json& j, const std::string& path) { return sim::parseNumber(j, path); }

bool flag(const json& j, const std::string& path) {
  if (!j.is_boolean()) sim::scenarioError(path, "expected true or false");
  return j.get<bool>();
}

// Event types by name, or by their number written as text.
CGEventType eventType(const std::string& name, const std::string& path) {
  if (name == "any") return kCGAnyInputEventType;
  if (name == "keyDown") return kCGEventKeyDown;
  if (name == "keyUp") return kCGEventKeyUp;
  if (name == "mouseMoved") return kCGEventMouseMoved;
  if (name == "leftMouseDown") return kCGEventLeftMouseDown;
  if (name == "scrollWheel") return kCGEventScrollWheel;
  if (!name.empty() && name.size() <= 10 && name.find_first_not_of("0123456789") == std::string::npos) {
    uint64_t v = std::stoull(name);
    if (v <= 0xFFFFFFFFull) return static_cast<CGEventType>(v);
  }
  sim::scenarioError(path, "unknown event type (any, keyDown, keyUp, mouseMoved, leftMouseDown, "
                           "scrollWheel, or a type number)");
}

IdleTable idleTable(const json& v, const std::string& p) {
  if (!v.is_object()) sim::scenarioError(p, "expected {event type: seconds}");
  IdleTable table;
  for (auto t = v.begin(); t != v.end(); ++t)
    table.seconds[eventType(t.key(), p + "." + t.key())] = seconds(t.value(), p + "." + t.key());
  // Any input is at least as recent as the most recent listed event; a type
  // not listed was last seen with the most recent input of any kind.
  auto any = table.seconds.find(kCGAnyInputEventType);
  if (any != table.seconds.end()) {
    table.anySeconds = any->second;
  } else if (!table.seconds.empty()) {
    table.anySeconds = INFINITY;
    for (const auto& [type, secs] : table.seconds) table.anySeconds = std::fmin(table.anySeconds, secs);
  }
  return table;
}

EventScript loadScript() {
  sim::Desktop& d = sim::desktop();
  EventScript e;
  const json& s = d.scenario;
  if (s.contains("startMs") && s["startMs"].is_number())
    e.startNs = static_cast<uint64_t>(std::max(0.0, s["startMs"].get<double>()) * 1e6);
  if (!s.contains("events")) return e;
  const json& ev = s["events"];
  if (!ev.is_object()) sim::scenarioError("$.events", "expected an object");
  // "idleSeconds" holds for both states unless a state has its own table.
  if (ev.contains("idleSeconds")) e.hid = e.session = idleTable(ev["idleSeconds"], "$.events.idleSeconds");
  for (auto it = ev.begin(); it != ev.end(); ++it) {
    const std::string& k = it.key();
    const json& v = it.value();
    std::string p = "$.events." + k;
    if (k == "idleSeconds") {
      // read above
    } else if (k == "hidIdleSeconds") {
      e.hid = idleTable(v, p);
    } else if (k == "sessionIdleSeconds") {
      e.session = idleTable(v, p);
    } else if (k == "idleFixed") {
      e.idleFixed = flag(v, p);
    } else if (k == "idleUnknown") {
      e.idleUnknown = flag(v, p);
    } else if (k == "failSourceCreate") {
      e.failSourceCreate = flag(v, p);
    } else if (k == "failKeyboardEvent") {
      if (v.is_boolean()) {
        e.failKeyDown = e.failKeyUp = v.get<bool>();
      } else if (v == "keyDown") {
        e.failKeyDown = true;
      } else if (v == "keyUp") {
        e.failKeyUp = true;
      } else {
        sim::scenarioError(p, "expected true, false, \"keyDown\" or \"keyUp\"");
      }
    } else {
      sim::scenarioError(p, "unknown events key");
    }
  }
  return e;
}

const EventScript& script() {
  static const EventScript e = loadScript();
  return e;
}

void post(json entry, const CGEventRef& event) {
  if (!event) return;
  if (event->type == kCGEventKeyDown || event->type == kCGEventKeyUp) {
    entry["key"] = CGEventGetIntegerValueField(event, kCGKeyboardEventKeycode);
    entry["down"] = event->type == kCGEventKeyDown;
  } else {
    entry["type"] = event->type;
  }
  entry["flags"] = event->flags;
  sim::journal(std::move(entry));
}

}  // namespace

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID state) {
  if (script().failSourceCreate) return nullptr;
  if (state != kCGEventSourceStatePrivate && state != kCGEventSourceStateCombinedSessionState &&
      state != kCGEventSourceStateHIDSystemState)
    return nullptr;
  auto source = std::make_shared<CGEventSourceImpl>();
  source->state = state;
  return source;
}

CGEventRef CGEventCreateKeyboardEvent(const CGEventSourceRef& /*source*/, CGKeyCode key,
                                      bool keyDown) {
  const EventScript& e = script();
  if (keyDown ? e.failKeyDown : e.failKeyUp) return nullptr;
  auto event = std::make_shared<CGEventImpl>();
  event->type = keyDown ? kCGEventKeyDown : kCGEventKeyUp;
  event->keyDown = keyDown;
  event->fields[kCGKeyboardEventKeycode] = key;
  // A created event carries its creator's process id, as the platform's do.
  event->fields[kCGEventSourceUnixProcessID] = ::getpid();
  return event;
}

void CGEventPost(CGEventTapLocation tap, const CGEventRef& event) {
  post(json{{"op", "post"}, {"tap", static_cast<uint32_t>(tap)}}, event);
}

void CGEventPostToPid(pid_t pid, const CGEventRef& event) {
  post(json{{"op", "post"}, {"pid", pid}}, event);
}

// The hardware state counts only input from devices; the combined session
// state (and the private one) also counts posted events. NaN is a time
// nothing measured.
double CGEventSourceSecondsSinceLastEventType(CGEventSourceStateID state, CGEventType type) {
  const EventScript& e = script();
  if (e.idleUnknown) return NAN;
  const IdleTable& table = state == kCGEventSourceStateHIDSystemState ? e.hid : e.session;
  auto it = table.seconds.find(type);
  double base = it != table.seconds.end() ? it->second : table.anySeconds;
  if (e.idleFixed) return base;
  uint64_t now = sim::desktop().nowNs;
  double elapsed = now > e.startNs ? static_cast<double>(now - e.startNs) / 1e9 : 0.0;
  return base + elapsed;
}
