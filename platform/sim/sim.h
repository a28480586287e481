// The simulated desktop: its state, its virtual clock and its journal.
// Internal to platform/sim; program code sees only common/platform.h.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform.h"

namespace sim {

using json = nlohmann::json;

// One attribute as an element answers it: a status and possibly a value
// (a value may come back with a non-zero status, and status 0 may come with
// nothing).
struct Attr {
  AXError status = kAXErrorSuccess;
  CFTypeRef value;
};

struct Node {
  pid_t pid = 0;
  std::string id;   // the scenario's "id", or "#<index>"
  int parent = -1;  // -1: the application element itself
  std::vector<int> children;
  std::map<std::string, Attr> attrs;
  std::map<std::string, Attr> params;  // parameterized attributes: one answer for any parameter
  // Parameterized answers for given parameters (as the journal writes them),
  // tried before `params`.
  std::map<std::string, std::vector<std::pair<json, Attr>>> paramAnswers;
  std::set<std::string> settable;
  std::map<std::string, AXError> writeStatus;  // scripted status of a write
  std::map<std::string, json> onWrite;         // changes applied right after a write
  std::optional<double> latencyMs;             // overrides the application's
  std::map<std::string, double> callLatencyMs;  // per attribute, action or "@multiple": overrides latencyMs
  std::optional<AXError> multipleStatus;       // whole-call status of a multiple-attribute read
  std::optional<int64_t> maxSelLen;            // the app shortens longer selections
  bool clampsRanges = false;                   // the app clamps a range outside its text instead of refusing it
  AXError pressStatus = kAXErrorSuccess;
  bool removed = false;
};

struct App {
  pid_t pid = 0;
  std::optional<std::string> name, bundleId;
  int policy = 0;
  bool active = false;
  bool quit = false;
  bool listed = true;  // false: a process with elements that is not a running application
  int root = -1;  // node of the application element
  double latencyMs = 0;
  int focus = -1;                // node answered for AXFocusedUIElement
  std::optional<Attr> focusedWindow, mainWindow;  // explicit answers
};

struct Change {
  uint64_t atNs = 0;
  json spec;
  std::string path;
};

struct Desktop {
  std::string source;  // the scenario file, or "<sample desktop>"
  json scenario;
  bool trusted = true;
  std::vector<Node> nodes;
  std::vector<App> apps;  // platform order
  std::optional<pid_t> frontmost;
  double defaultTimeoutSeconds = 6.0;  // the platform's default messaging timeout
  std::optional<float> globalTimeout;  // set on the system-wide element
  std::optional<Attr> elementAtPosition;  // scripted answer of the hit test
  std::vector<std::pair<CGPoint, Attr>> elementAtPoints;  // scripted answers at given points, tried first
  std::optional<NSScreen> screen;
  uint64_t nowNs = 0;
  bool realSleep = false;
  uint64_t startupNs = 0;  // passes right after the first clock reading ("startupMs")
  std::vector<Change> changes;  // sorted by time
  size_t nextChange = 0;
  std::map<std::string, int> byId;
  std::string journalPath;
};

// The desktop, loaded on first use from DESKHAND_SCENARIO (or the built-in
// sample desktop).
Desktop& desktop();

// Advances the virtual clock and applies the changes that have come due.
void advanceNs(uint64_t ns);
inline void advanceMs(double ms) { advanceNs(static_cast<uint64_t>(ms * 1e6)); }

// True when a journal is kept (DESKHAND_JOURNAL).
bool journaling();
// Appends an entry (with the virtual time "t" in milliseconds) to the journal.
void journal(json entry);

// A malformed scenario is a test bug: report it and exit with status 125.
[[noreturn]] void scenarioError(const std::string& path, const std::string& problem);

// A number, or "inf", "-inf", "nan" written as text.
double parseNumber(const json& j, const std::string& path);
// Parses a value in the scenario's value notation (docs/scenario.md).
CFTypeRef parseValue(const json& j, const std::string& path);
// Parses an attribute answer: a value, null (nothing), or {"status":..,"value":..}.
Attr parseAttr(const json& j, const std::string& path);
// The value as the journal records it.
json valueToJson(const CFTypeRef& value);

AXUIElementRef elementFor(int node);
// Any process with elements; runningApp only those the workspace lists.
App* appByPid(pid_t pid);
App* runningApp(pid_t pid);
int nodeById(const std::string& id, const std::string& path);
// Stops the run (status 125) when a change holds a key the simulator would
// not act on: checked when the scenario loads, so also for changes that
// never come due.
void checkChange(const json& spec, const std::string& path);
// Applies one change spec (the body of a "changes" entry) now.
void applyChange(const json& spec, const std::string& path);

}  // namespace sim

struct AXElementImpl {
  bool systemWide = false;
  pid_t pid = 0;
  int node = -1;  // -1 with a pid: the application element of a pid without an application
  // The messaging timeout set on this handle (and its copies); another
  // handle to the same element has its own.
  std::optional<float> timeout;
};

struct NSRunningApplicationImpl {
  pid_t pid = 0;
};

// A keyboard or pointer event as the simulated event services hold it.
struct CGEventImpl {
  CGEventType type = kCGEventNull;
  CGEventFlags flags = 0;
  std::map<CGEventField, int64_t> fields;  // kCGKeyboardEventKeycode, kCGEventSourceUnixProcessID...
  bool keyDown = false;
};

struct CGEventSourceImpl {
  CGEventSourceStateID state = kCGEventSourceStateHIDSystemState;
};
