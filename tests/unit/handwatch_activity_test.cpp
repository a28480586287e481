/*
 * Checks how input events become "input" lines and how the "ready" and "error" lines are built and
 * printed. Scripts of events run through one ActivityState in order, so each expected line depends
 * on the presses and releases before it. The session cases build dictionary values by hand and
 * compare the resulting line as a whole object. The last test compares exact text, which also
 * fixes the order of the keys and the closing newline.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "activity.h"
#include "lines.h"

namespace {

using handwatch::ActivityState;
using handwatch::json;

// The mask has one bit per event type: 0x0E400CFE is bits 1 to 7, 10, 11, 22 and 25 to 27,
// thirteen in all. Replacing the first type with 64 drops just 0x20, bit 5, so the expected value
// relies on type 5 standing first in the array.
TEST(Activity, MaskAndKinds) {
  EXPECT_EQ(handwatch::eventMask(handwatch::types), 0x0E400CFEu);
  std::array<CGEventType, 13> withLarge = handwatch::types;
  withLarge[0] = 64;  // too large for a mask bit: adds nothing
  EXPECT_EQ(handwatch::eventMask(withLarge), 0x0E400CDEu);

  // Types 12 and 0 are not in the mask above, yet give "pointer": it is the answer for a type that
  // no other kind claims.
  const std::vector<std::pair<CGEventType, std::string>> kinds = {
      {10, "keyboard"}, {11, "release"}, {2, "release"},  {4, "release"},  {26, "release"},
      {5, "move"},      {22, "scroll"},  {1, "pointer"},  {3, "pointer"},  {25, "pointer"},
      {6, "pointer"},   {7, "pointer"},  {27, "pointer"}, {12, "pointer"}, {0, "pointer"},
  };
  for (const auto& [type, kind] : kinds) EXPECT_EQ(handwatch::kindOf(type), kind) << type;
}

// One event of a script and the line it must give.
struct Ev {
  CGEventType type;
  int64_t pid, key, button;
  std::string kind;
  bool held;
};

// The expected held value is the state after the event. A non-zero pid marks a posted event: it
// still gets its line, but reports the sets as the hardware left them, so the posted release of
// key 13 says true and the real one says false.
TEST(Activity, HeldSets) {
  const std::vector<std::pair<const char*, std::vector<Ev>>> scripts = {
      {"a key press and its release",
       {{10, 0, 12, 0, "keyboard", true}, {11, 0, 12, 0, "release", false}}},
      {"a posted key never changes the sets",
       {{10, 777, 12, 0, "keyboard", false},
        {10, 0, 13, 0, "keyboard", true},
        {11, 777, 13, 0, "release", true},
        {11, 0, 13, 0, "release", false},
        {1, 777, 0, 0, "pointer", false}}},
      {"a drag holds while the button is down; scroll and move",
       {{1, 0, 0, 0, "pointer", true},
        {6, 0, 0, 0, "pointer", true},
        {22, 0, 0, 0, "scroll", true},
        {2, 0, 0, 0, "release", false},
        {5, 0, 0, 0, "move", false},
        {22, 0, 0, 0, "scroll", false}}},
      {"a release without a press",
       {{11, 0, 40, 0, "release", false}, {2, 0, 0, 0, "release", false}, {26, 0, 0, 4, "release", false}}},
      {"keys and buttons overlap",
       {{10, 0, 1, 0, "keyboard", true},
        {10, 0, 2, 0, "keyboard", true},
        {11, 0, 1, 0, "release", true},
        {3, 0, 0, 1, "pointer", true},
        {11, 0, 2, 0, "release", true},
        {25, 0, 0, 2, "pointer", true},
        {4, 0, 0, 1, "release", true},
        {26, 0, 0, 2, "release", false}}},
      {"a repeated key down is one held key",
       {{10, 0, 3, 0, "keyboard", true}, {10, 0, 3, 0, "keyboard", true}, {11, 0, 3, 0, "release", false}}},
      {"a key-up removes a key, not the button with the same number",
       {{1, 0, 0, 7, "pointer", true}, {11, 0, 7, 0, "release", true}, {2, 0, 0, 7, "release", false}}},
  };
  for (const auto& [name, events] : scripts) {
    // A fresh state for each script keeps a key left down in one from showing as held in the next.
    ActivityState s;
    for (size_t i = 0; i < events.size(); ++i) {
      const Ev& e = events[i];
      json line = handwatch::inputEvent(s, e.type, e.pid, e.key, e.button);
      json want = {{"type", "input"}, {"kind", e.kind}, {"sourcePid", e.pid}, {"held", e.held}};
      EXPECT_EQ(line, want) << name << ", event " << i;
    }
  }
}

// Fills the value directly, so a row can hold an entry whose value is null.
CFTypeRef dict(std::vector<std::pair<std::string, CFTypeRef>> entries) {
  auto v = std::make_shared<CFValue>();
  v->kind = CFKind::dictionary;
  v->dictionary = std::move(entries);
  return v;
}

TEST(Ready, SessionDictionary) {
  struct Row {
    const char* name;
    CFTypeRef session;
    bool onConsole, locked;
  };
  // Only a real boolean true counts. The number 1, the string "true", a null entry and a missing
  // key all read as false.
  const std::vector<Row> rows = {
      {"both true", dict({{"kCGSSessionOnConsoleKey", CFBooleanCreate(true)}, {"CGSSessionScreenIsLocked", CFBooleanCreate(true)}}), true, true},
      {"on console, unlocked by absence", dict({{"kCGSSessionOnConsoleKey", CFBooleanCreate(true)}}), true, false},
      {"numbers are not booleans", dict({{"kCGSSessionOnConsoleKey", CFNumberCreateInt(1)}, {"CGSSessionScreenIsLocked", CFStringCreate("true")}}), false, false},
      {"a null entry", dict({{"CGSSessionScreenIsLocked", nullptr}}), false, false},
      {"no dictionary", nullptr, false, false},
      {"not a dictionary", CFArrayCreate({CFBooleanCreate(true)}), false, false},
      {"empty", dict({}), false, false},
  };
  for (const auto& r : rows) {
    json line = handwatch::readyLine(r.session, 2.5);
    json want = {{"type", "ready"}, {"onConsole", r.onConsole}, {"locked", r.locked}, {"idleSeconds", 2.5}};
    EXPECT_EQ(line, want) << r.name;
  }
}

TEST(Lines, SerializedAsOneLine) {
  EXPECT_EQ(handwatch::serializeLine(handwatch::errorLine("input_monitor_permission")),
            "{\"type\":\"error\",\"reason\":\"input_monitor_permission\"}\n");
  // NAN stands for an idle time that is not a number; it must come out as null, since JSON has no
  // NaN.
  auto ready = handwatch::serializeLine(handwatch::readyLine(nullptr, NAN));
  ASSERT_TRUE(ready);
  EXPECT_EQ(*ready, "{\"type\":\"ready\",\"onConsole\":false,\"locked\":false,\"idleSeconds\":null}\n");
  // Invalid UTF-8 cannot reach a line from the platform today, but would not
  // break the line if it did.
  auto odd = handwatch::serializeLine(json{{"type", "x\xff"}});
  ASSERT_TRUE(odd);
  // The byte FF is replaced by U+FFFD, whose UTF-8 form is EF BF BD.
  EXPECT_EQ(*odd, "{\"type\":\"x\xef\xbf\xbd\"}\n");
}

}  // namespace
