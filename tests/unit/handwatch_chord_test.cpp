/*
 * Drives the control-option hotkey state with scripted events and poll ticks, and checks which of
 * them write a "hotkey" line. Each script step goes to the event or the poll function, and the
 * optional line that comes back is shortened to text such as "true/event" for comparison. The
 * state lives through a whole script, because breaks, missed polls and the last written value all
 * affect later steps. Separate tests cover the modifier predicates and the parsing of the
 * command-line options.
 */
#include <gtest/gtest.h>

#include "chord.h"

namespace {

using handwatch::ChordState;
using handwatch::json;
using handwatch::Options;

constexpr CGEventFlags C = kCGEventFlagMaskControl;
constexpr CGEventFlags O = kCGEventFlagMaskAlternate;
constexpr CGEventFlags S = kCGEventFlagMaskShift;
constexpr CGEventFlags K = kCGEventFlagMaskCommand;
constexpr CGEventFlags CapsLock = 0x10000;

// One step of a script: a flags-changed event, a key press or a poll tick,
// and the "hotkey" line it must write ("" for none).
struct Step {
  // The kind decides which of the other fields are read: a key step ignores value, and a poll step
  // ignores pid.
  enum Kind { flags, key, poll } kind;
  CGEventFlags value = 0;  // flags; for a poll tick, non-zero means held
  int64_t pid = 0;
  std::string want;  // "down/source", e.g. "true/event"; "" for no line
};

// Pid 0 is the default because it stands for the hardware; any other pid makes the event a posted
// one.
Step fl(CGEventFlags f, std::string want = "", int64_t pid = 0) { return {Step::flags, f, pid, want}; }
Step key(std::string want = "", int64_t pid = 0) { return {Step::key, 0, pid, want}; }
Step poll(bool held, std::string want = "") { return {Step::poll, held, 0, want}; }

struct Script {
  const char* name;
  std::vector<Step> steps;
  bool acceptSynthetic = false;
  int64_t ignorePid = -1;
};

// Gives "" when there is no line, and also checks that a line has exactly three fields: type, down
// and source. EXPECT is used since ASSERT cannot return from a function with a result.
std::string describe(const std::optional<json>& line) {
  if (!line) return "";
  EXPECT_EQ((*line)["type"], "hotkey");
  EXPECT_EQ(line->size(), 3u);
  return std::string((*line)["down"].get<bool>() ? "true" : "false") + "/" +
         (*line)["source"].get<std::string>();
}

// A break outlasts the key that caused it. After control and option, adding shift gives
// "false/chord"; back at control and option nothing is written, because the chord is still broken.
// Only once one of the two is up does the next full chord give "true/event". Releasing by poll
// takes two misses in a row, but a single miss is enough to clear a break.
TEST(Chord, Scripts) {
  const std::vector<Script> scripts = {
      {"control then option, other control, release option",
       {fl(C), fl(C | O, "true/event"), fl(C | O), fl(C, "false/event"), fl(0)}},
      {"option then control; caps lock is ignored",
       {fl(O), fl(O | C | CapsLock, "true/event"), fl(O | CapsLock, "false/event")}},
      {"shift breaks; letting go of shift does not re-arm; letting go of option does",
       {fl(C | O, "true/event"), fl(C | O | S, "false/chord"), fl(C | O), fl(C), fl(C | O, "true/event")}},
      {"command breaks like shift",
       {fl(C | O, "true/event"), fl(C | O | K, "false/chord"), fl(C | O), fl(O), fl(C | O, "true/event")}},
      {"a key press breaks the hold",
       {fl(C | O, "true/event"), key("false/chord"), key(), fl(C | O), fl(0), fl(C | O, "true/event")}},
      {"command first never arms",
       {fl(K), fl(K | C), fl(K | C | O), fl(C | O), fl(C | O | K)}},
      {"a key without the chord writes nothing", {key(), fl(C), key(), fl(C | O, "true/event")}},
      {"poll releases after two misses",
       {fl(C | O, "true/event"), poll(false), poll(false, "false/poll"), poll(false), poll(true)}},
      {"a held tick resets the misses",
       {fl(C | O, "true/event"), poll(false), poll(true), poll(false), poll(false, "false/poll")}},
      {"a poll never presses", {poll(true), poll(true), fl(C | O, "true/event"), poll(true)}},
      {"a tick that finds the chord up clears the break",
       {fl(C | O, "true/event"), key("false/chord"), poll(true), fl(C | O), poll(false), fl(C | O, "true/event")}},
      {"after a poll release a flags event presses again",
       {fl(C | O, "true/event"), poll(false), poll(false, "false/poll"), fl(C | O, "true/event")}},
      {"posted events never count without --accept-synthetic",
       {fl(C | O, "", 777), fl(C | O, "true/event"), key("", 777), fl(0, "", 777), fl(0, "false/event")}},
      {"posted events count with --accept-synthetic",
       {fl(C | O, "true/event", 777), key("false/chord", 778), fl(C, "", 777), fl(C | O, "true/event", 1)},
       true},
      {"except those of the ignored process; the hardware always counts",
       {fl(C | O, "", 777), key("", 777), fl(C | O, "true/event", 778), key("", 777),
        fl(C, "false/event", 0)},
       true, 777},
      {"ignoring pid 0 does not silence the hardware", {fl(C | O, "true/event", 0)}, true, 0},
      {"--ignore-pid alone changes nothing", {fl(C | O, "", 5), fl(C | O, "true/event")}, false, 777},
  };
  for (const auto& sc : scripts) {
    ChordState s;
    // Both settings must be in place before the first step, as they decide whether a posted event
    // counts at all.
    s.hotkeyAcceptSynthetic = sc.acceptSynthetic;
    s.hotkeyIgnorePid = sc.ignorePid;
    for (size_t i = 0; i < sc.steps.size(); ++i) {
      const Step& st = sc.steps[i];
      // Key presses are sent with flags 0, and the scripts expect that not to pass for letting go
      // of the chord: after a break and a second key press, control and option still write
      // nothing.
      std::optional<json> line =
          st.kind == Step::poll  ? handwatch::pollTick(s, st.value != 0)
          : st.kind == Step::key ? handwatch::hotkeyEvent(s, kCGEventKeyDown, st.pid, 0)
                                 : handwatch::hotkeyEvent(s, kCGEventFlagsChanged, st.pid, st.value);
      EXPECT_EQ(describe(line), st.want) << sc.name << ", step " << i;
    }
  }
}

// These events carry flags 0 while the chord is down. If their flags were read, the chord would
// seem released; if they counted as key presses, it would be broken. Neither field may change.
TEST(Chord, OtherEventTypesChangeNothing) {
  ChordState s;
  ASSERT_TRUE(handwatch::hotkeyEvent(s, kCGEventFlagsChanged, 0, C | O));
  for (CGEventType t : {kCGEventKeyUp, kCGEventLeftMouseDown, kCGEventScrollWheel})
    EXPECT_FALSE(handwatch::hotkeyEvent(s, t, 0, 0)) << t;
  EXPECT_TRUE(s.hotkeyChordDown);
  EXPECT_FALSE(s.hotkeyChordBroken);
}

TEST(Chord, SetHotkeyWritesOnlyChanges) {
  ChordState s;
  // A new state is already up, so setting it to false is no change and gives no line.
  EXPECT_FALSE(handwatch::setHotkey(s, false, "event"));
  auto line = handwatch::setHotkey(s, true, "poll");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->dump(), R"({"type":"hotkey","down":true,"source":"poll"})");
  // The source alone is not a change: the hotkey is already down, so "event" after "poll" writes
  // nothing.
  EXPECT_FALSE(handwatch::setHotkey(s, true, "event"));
  EXPECT_TRUE(handwatch::setHotkey(s, false, "chord"));
}

TEST(Chord, ModifierTests) {
  EXPECT_TRUE(handwatch::hasControlOption(C | O));
  // Other bits do not spoil the test for control and option; refusing shift and command is left to
  // hasExtraModifier.
  EXPECT_TRUE(handwatch::hasControlOption(C | O | S | K | 0xFFFF));
  EXPECT_FALSE(handwatch::hasControlOption(C | S | K));
  EXPECT_FALSE(handwatch::hasControlOption(O));
  EXPECT_TRUE(handwatch::hasExtraModifier(S));
  EXPECT_TRUE(handwatch::hasExtraModifier(K));
  EXPECT_FALSE(handwatch::hasExtraModifier(C | O | CapsLock | 0x800000));
  // 0x1400 is bits 10 and 12, key down and flags changed, the two event types the chord needs.
  EXPECT_EQ(handwatch::hotkeyMask, 0x1400u);
  // The two highest 32-bit values are what the system sends when it disables an event tap, by
  // timeout or by user input. The value just below them must not match.
  EXPECT_TRUE(handwatch::isTapDisabled(0xFFFFFFFE));
  EXPECT_TRUE(handwatch::isTapDisabled(0xFFFFFFFF));
  EXPECT_FALSE(handwatch::isTapDisabled(0xFFFFFFFD));
}

TEST(Options, Parse) {
  struct Row {
    std::vector<std::string> args;
    bool hotkey, noPoll, acceptSynthetic;
    int64_t ignorePid;
  };
  // A value that cannot be read leaves -1, the same as no option at all; 9223372036854775808 is
  // one past the largest int64 and is refused, not clamped. Only the first --ignore-pid is looked
  // at, so "abc" followed by a good 5 still gives -1. Unknown arguments are passed over, and names
  // must match in full and in case.
  const std::vector<Row> rows = {
      {{}, false, false, false, -1},
      {{"--hotkey", "--no-poll", "--accept-synthetic", "--ignore-pid", "42"}, true, true, true, 42},
      {{"--ignore-pid", "+42", "--hotkey"}, true, false, false, 42},
      {{"--ignore-pid", "-7"}, false, false, false, -7},
      {{"--ignore-pid", "9223372036854775807"}, false, false, false, INT64_MAX},
      {{"--ignore-pid", "9223372036854775808"}, false, false, false, -1},
      {{"--ignore-pid", "4x"}, false, false, false, -1},
      {{"--ignore-pid", " 5"}, false, false, false, -1},
      {{"--ignore-pid", ""}, false, false, false, -1},
      {{"--ignore-pid"}, false, false, false, -1},
      {{"--ignore-pid", "abc", "--ignore-pid", "5"}, false, false, false, -1},  // only the first
      {{"--ignore-pid", "5", "--ignore-pid", "6"}, false, false, false, 5},
      {{"--ignore-pid", "--hotkey"}, true, false, false, -1},  // the value is still an option
      {{"hotkey", "--HOTKEY", "--hotkey=1", "-h", "--accept-synthetic"}, false, false, true, -1},
  };
  for (const auto& r : rows) {
    Options o = handwatch::parseOptions(r.args);
    // Brackets make an empty argument or a leading space visible in a failure message.
    std::string shown;
    for (auto& a : r.args) shown += "[" + a + "]";
    EXPECT_EQ(o.hotkey, r.hotkey) << shown;
    EXPECT_EQ(o.noPoll, r.noPoll) << shown;
    EXPECT_EQ(o.acceptSynthetic, r.acceptSynthetic) << shown;
    EXPECT_EQ(o.ignorePid, r.ignorePid) << shown;
  }
}

}  // namespace
