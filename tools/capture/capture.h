// capture: records what the platform layer answers about one application,
// through the calls the programs make, as a scenario the simulated desktop
// replays (docs/capture.md).
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace capture {

// One answer of the platform: a status and whatever value came with it.
struct Answer {
  AXError status = kAXErrorSuccess;
  CFTypeRef value;
};

// One element of the captured application.
struct Node {
  AXUIElementRef element;
  int parent = -1;      // the element it sits under in the scenario; -1: none (yet)
  bool placed = false;  // its place in the tree is decided
  bool fromChildren = false;  // found in an AXChildren list (not only through a reference)
  std::vector<int> children;  // in the scenario, in AXChildren order
  bool read = false;          // its attributes were asked
  std::map<std::string, Answer> attrs;
  std::optional<AXError> multipleStatus;  // a multiple-attribute read that failed as a whole
  std::optional<std::vector<std::string>> settable;  // asked: the attributes that are settable
  std::vector<std::pair<CFRange, Answer>> bounds;    // AXBoundsForRange answers
};

struct AppEntry {
  pid_t pid = 0;
  std::optional<std::string> name, bundleId;
  int policy = 0;
  bool active = false;
};

struct Limits {
  int64_t budgetMs = 20000;
  size_t maxNodes = 5000;
  size_t maxBoundsOffsets = 200;  // AXBoundsForRange asked at offsets 0..this of a field
  size_t maxHitPoints = 400;      // hit tests asked
};

struct Capture {
  bool trusted = true;
  std::optional<pid_t> frontmost;
  std::vector<AppEntry> apps;  // platform order
  std::optional<NSScreen> screen;
  pid_t target = 0;
  std::vector<Node> nodes;  // [0]: the target's application element
  int focus = -1;           // node of its AXFocusedUIElement answer
  int menuBar = -1;         // node of its AXMenuBar answer
  // The hit test (through the system-wide element) at the centre of every
  // element with a frame, when the application is in front.
  std::vector<std::pair<CGPoint, Answer>> hits;
  // Truncation: nodes whose attributes were never asked ("nodes" or "time").
  std::string truncatedBy;
  size_t unread = 0;
  int64_t ms = 0;
  // The node each element value refers to, by the value's address (values
  // are kept alive in the answers).
  std::map<const CFValue*, int> refs;
};

// Walks the application (the frontmost one when pid is empty). Nothing when
// there is no such application; `problem` then says why.
std::optional<Capture> capture(std::optional<pid_t> pid, const Limits& limits, std::string& problem);

// The scenario of a capture (docs/scenario.md) as JSON text, redacted or not.
std::string toScenario(const Capture& c, bool redact);

// Placeholder text of the same UTF-16 length, each character replaced by
// one of its class (letter, digit, mark, punctuation or symbol, outside the
// BMP); spaces, line breaks and format characters kept.
std::string placeholder(std::string_view text);
// A URL with everything after its scheme and host replaced the same way.
std::string redactUrl(std::string_view url);

}  // namespace capture
