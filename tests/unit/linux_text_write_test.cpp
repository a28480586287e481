// The Linux backend's write algorithm (platform/linux/atspi/text_write.cpp) against
// a field that behaves like a GTK 3 entry, with a user's change put between
// any two of the algorithm's calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "atspi/text_write.h"

namespace {

using lnx::textwrite::Ops;
using lnx::textwrite::Seen;
using lnx::textwrite::Span;

// A GTK 3 entry, ASCII only: inserting through accessibility puts the caret
// after the new text; positions after an edit move with the text.
struct Field {
  std::string text;
  int64_t cursor = 0, bound = 0;
  // GTK 4: an insertion through accessibility leaves the selection where it
  // was (positions after it move with the text).
  bool keepsSelection = false;
  // Qt: an insertion past the end is padded with spaces up to its place.
  bool padsPastEnd = false;
  // A length limit (ASCII: characters are bytes): GTK's entry takes the
  // beginning of an insertion that fits; Qt's line edit keeps the beginning
  // of the whole text it makes (the end of what followed is lost).
  size_t maxLength = std::string::npos;
  bool cutsTheEnd = false;
  std::pair<int64_t, std::string> lastInsert = {};
  // Where each delete was and what it took out, as a toolkit's change
  // notice tells it.
  std::vector<std::pair<int64_t, std::string>> took = {};

  Span selection() const { return {std::min(cursor, bound), std::max(cursor, bound)}; }
  void insert(int64_t at, std::string s) {
    if (padsPastEnd && at > static_cast<int64_t>(text.size())) {
      s = std::string(static_cast<size_t>(at) - text.size(), ' ') + s;
      at = static_cast<int64_t>(text.size());
    }
    at = std::clamp<int64_t>(at, 0, static_cast<int64_t>(text.size()));
    if (maxLength != std::string::npos && !cutsTheEnd) s = s.substr(0, maxLength - std::min(maxLength, text.size()));
    lastInsert = {at, s};
    text.insert(static_cast<size_t>(at), s);
    if (maxLength != std::string::npos && cutsTheEnd && text.size() > maxLength) text.resize(maxLength);
    int64_t n = static_cast<int64_t>(s.size());
    if (!keepsSelection) {
      cursor = bound = at + n;
      return;
    }
    if (cursor > at) cursor += n;
    if (bound > at) bound += n;
  }
  void remove(Span sp) {
    int64_t n = static_cast<int64_t>(text.size());
    sp.start = std::clamp<int64_t>(sp.start, 0, n);
    sp.end = std::clamp<int64_t>(sp.end, sp.start, n);
    took.emplace_back(sp.start, text.substr(static_cast<size_t>(sp.start), static_cast<size_t>(sp.end - sp.start)));
    text.erase(static_cast<size_t>(sp.start), static_cast<size_t>(sp.end - sp.start));
    auto shift = [&](int64_t& p) {
      if (p > sp.start) p -= std::min(p, sp.end) - sp.start;
    };
    shift(cursor);
    shift(bound);
  }
  // The user types one character: it replaces the selection.
  void type(char c) {
    Span s = selection();
    if (s.end > s.start)
      took.emplace_back(s.start, text.substr(static_cast<size_t>(s.start), static_cast<size_t>(s.end - s.start)));
    text.replace(static_cast<size_t>(s.start), static_cast<size_t>(s.end - s.start), 1, c);
    cursor = bound = s.start + 1;
  }
  // A new value in place of the whole text (toolkits tell it as one delete
  // of everything and one insert).
  void set(const std::string& value) {
    took.emplace_back(0, text);
    text = value;
    cursor = bound = 0;
  }
};

// The field behind the Ops interface, with a user's change run just before
// the call numbered `changeAt` (0: before the first), and optionally an
// insertion that shows only after a delay.
struct FakeOps : Ops {
  Field field;
  int calls = 0;
  int changeAt = -1;
  std::function<void(Field&)> change;
  std::function<void(Field&)> then;  // the change's second half, just before the next call
  std::vector<std::string> log;
  uint64_t clock = 0;
  uint64_t insertShowsAfter = 0;  // nanoseconds
  std::optional<std::pair<uint64_t, std::pair<int64_t, std::string>>> pending;
  // A toolkit that sends change notices: what each delete took, ours and
  // the user's (the user's with the call it came before).
  bool notices = false;
  std::optional<std::string> ourLastRemoval;
  std::vector<std::pair<int, std::pair<int64_t, std::string>>> userRemovals;
  int lastInsertCall = -1;
  Span ourInsertion;
  int untoldReads = 0;  // selection reads that cannot tell it; -1: all
  // A toolkit whose offsets stand this far after ours (a unit counted
  // otherwise than the write thinks): every call that takes offsets.
  int64_t offsetSkew = 0;
  // The next delete lands this far after where it was sent, once (the
  // text moved under it between our check and the delete).
  int64_t nextRemoveSkew = 0;
  // Qt 6's text views: a delete's notice holds blanks, not the text taken.
  bool blankRemovalNotices = false;
  // How long a call takes to answer (a toolkit laying a long text out).
  std::function<uint64_t(const std::string& call)> takes;
  // This many deletes are answered and not done (a field that keeps its
  // text, as Firefox's text fields do).
  int keepsDeletes = 0;

  void userChange(const std::function<void(Field&)>& fn, int n) {
    size_t before = field.took.size();
    fn(field);
    for (size_t i = before; i < field.took.size(); ++i) userRemovals.emplace_back(n, field.took[i]);
  }
  void step(const char* name) {
    if (pending && clock >= pending->first) {
      field.insert(pending->second.first, pending->second.second);
      pending.reset();
    }
    int n = calls++;
    if (n == changeAt && change) userChange(change, n);
    if (n == changeAt + 1 && then) userChange(then, n);
    log.push_back(name);
    if (takes) clock += takes(name);
  }
  AXError readText(std::string* out) override {
    step("readText");
    *out = field.text;
    return kAXErrorSuccess;
  }
  AXError readSelection(Span* out) override {
    step("readSelection");
    // A toolkit whose answer does not tell the selection (Chromium's 0..0).
    if (untoldReads != 0) {
      untoldReads -= untoldReads > 0;
      return kAXErrorNoValue;
    }
    *out = field.selection();
    return kAXErrorSuccess;
  }
  AXError readRange(Span s, std::string* out) override {
    step("readRange");
    int64_t n = static_cast<int64_t>(field.text.size());
    int64_t from = std::clamp<int64_t>(s.start + offsetSkew, 0, n), to = std::clamp<int64_t>(s.end + offsetSkew, from, n);
    *out = field.text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    return kAXErrorSuccess;
  }
  AXError insert(int64_t at, const std::string& text) override {
    step("insert");
    at += offsetSkew;
    lastInsertCall = calls - 1;
    ourInsertion = {at, at + static_cast<int64_t>(text.size())};
    if (insertShowsAfter) {
      pending = {{clock + insertShowsAfter, {at, text}}};
      return kAXErrorCannotComplete;  // the call timed out; the text comes later
    }
    field.insert(at, text);
    return kAXErrorSuccess;
  }
  AXError remove(Span s) override {
    step("remove");
    if (keepsDeletes > 0 && keepsDeletes--) return kAXErrorSuccess;
    int64_t skew = offsetSkew + std::exchange(nextRemoveSkew, 0);
    field.remove({s.start + skew, s.end + skew});
    ourLastRemoval = field.took.back().second;
    return kAXErrorSuccess;
  }
  std::optional<std::string> removedText() override {
    if (notices && blankRemovalNotices && ourLastRemoval) return std::string(ourLastRemoval->size(), ' ');
    return notices ? ourLastRemoval : std::nullopt;
  }
  std::optional<std::pair<int64_t, std::string>> inserted() override {
    return notices ? std::optional(field.lastInsert) : std::nullopt;
  }
  bool othersTookInsertion() override {
    for (const auto& [n, took] : userRemovals)
      if (notices && n > lastInsertCall && took.first <= ourInsertion.start &&
          took.first + static_cast<int64_t>(took.second.size()) >= ourInsertion.end)
        return true;
    return false;
  }
  AXError setCaret(int64_t at) override {
    step("setCaret");
    field.cursor = field.bound = std::clamp<int64_t>(at, 0, static_cast<int64_t>(field.text.size()));
    return kAXErrorSuccess;
  }
  AXError setSelection(Span s) override {
    step("setSelection");
    // Like a toolkit that keeps a selection inside the text.
    int64_t n = static_cast<int64_t>(field.text.size());
    field.bound = std::min(s.start, n);
    field.cursor = std::min(s.end, n);
    return kAXErrorSuccess;
  }
  uint64_t nanos() override { return clock; }
  void pause(uint32_t micros) override { clock += uint64_t{micros} * 1000; }
};

FakeOps helloWorld() {
  FakeOps ops;
  ops.field = {"hello world", 11, 6};  // "world" selected
  return ops;
}

const Seen kSeen{"hello world", {6, 11}};

struct Interleaving {
  const char* name;
  std::function<void(Field&)> change;
  std::vector<std::string> ifRefused;  // the field when the answer is a failure
  std::vector<std::string> ifLanded;   // the field when the answer is success
};

// A change landing between any two calls: the field holds the user's text
// alone (possibly typed where the caret stood) and the answer says so, or
// the replacement with the user's change after it and the answer is success.
TEST(LinuxTextWrite, UserChangeBetweenAnyTwoCallsLeavesAnAllowedText) {
  const std::vector<Interleaving> cases = {
      {"typed key", [](Field& f) { f.type('X'); }, {"hello X", "hello worldX"}, {"hello THEREX"}},
      {"selection moved", [](Field& f) { f.cursor = 0, f.bound = 5; }, {"hello world"}, {"hello THERE"}},
      {"value set", [](Field& f) { f.set("hello wOrld"); }, {"hello wOrld"}, {"hello wOrld"}},
  };
  FakeOps calm = helloWorld();
  ASSERT_EQ(lnx::textwrite::replaceSelection(calm, kSeen, "THERE").status, kAXErrorSuccess);
  ASSERT_EQ(calm.field.text, "hello THERE");
  EXPECT_EQ(calm.field.selection(), (Span{11, 11}));
  // Plain, with change notices, and padding past the end (Qt, which tells).
  for (auto [notices, pads] : {std::pair{false, false}, {true, false}, {true, true}})
  for (const auto& c : cases) {
    for (int at = 0; at <= static_cast<int>(calm.log.size()); ++at) {
      // Without change notices, the one interleaving offsets cannot guard:
      // a whole new value between the read that shows our insertion and the
      // delete (below).
      if (!notices && std::string(c.name) == "value set" && at < static_cast<int>(calm.log.size()) &&
          calm.log[static_cast<size_t>(at)] == "remove")
        continue;
      FakeOps ops = helloWorld();
      ops.notices = notices;
      ops.field.padsPastEnd = pads;
      ops.changeAt = at;
      ops.change = c.change;
      auto out = lnx::textwrite::replaceSelection(ops, kSeen, "THERE");
      if (ops.calls <= at) c.change(ops.field);  // the change came after the write
      const auto& allowed = out.status == kAXErrorSuccess ? c.ifLanded : c.ifRefused;
      EXPECT_NE(std::find(allowed.begin(), allowed.end(), ops.field.text), allowed.end())
          << c.name << " before call " << at << (notices ? " (notices)" : "") << (pads ? " (pads)" : "") << ": \""
          << ops.field.text
          << "\" with status " << out.status;
      if (at == 0) {
        EXPECT_FALSE(out.touched) << c.name;  // the field differs from what was seen
      }
    }
  }
}

// A keystroke that shows in two steps (the selection deleted, then the
// character), on a field that moves the caret after an insertion (GTK 3) and
// on one that keeps the selection (GTK 4): a read between the steps must not
// leave our text in the field.
TEST(LinuxTextWrite, KeystrokeInTwoStepsLeavesAnAllowedText) {
  FakeOps calm = helloWorld();
  lnx::textwrite::replaceSelection(calm, kSeen, "THERE");
  for (bool keeps : {false, true}) {
    for (int at = 0; at <= static_cast<int>(calm.log.size()); ++at) {
      FakeOps ops = helloWorld();
      ops.field.keepsSelection = keeps;
      ops.changeAt = at;
      ops.change = [](Field& f) {
        Span sel = f.selection();
        f.remove(sel);
        f.cursor = f.bound = sel.start;
      };
      ops.then = [](Field& f) { f.type('X'); };
      auto out = lnx::textwrite::replaceSelection(ops, kSeen, "THERE");
      if (ops.calls <= at) ops.change(ops.field);
      if (ops.calls <= at + 1) ops.then(ops.field);
      const std::vector<std::string> allowed =
          out.status == kAXErrorSuccess ? std::vector<std::string>{"hello THEREX"}
                                        : std::vector<std::string>{"hello X", "hello worldX"};
      EXPECT_NE(std::find(allowed.begin(), allowed.end(), ops.field.text), allowed.end())
          << (keeps ? "selection kept" : "caret moved") << ", before call " << at << ": \"" << ops.field.text
          << "\" with status " << out.status;
    }
  }
}

// A whole new value just before our delete: the delete takes the user's
// text at the old offsets. Without notices that is only reported; with them
// the text taken goes back, and nothing of ours stays. The new value may
// even hold our text: it is the user's then, and stays.
TEST(LinuxTextWrite, NewValueJustBeforeTheDeleteIsPutBackWhereNoticesTell) {
  FakeOps calm = helloWorld();
  lnx::textwrite::replaceSelection(calm, kSeen, "THERE");
  auto it = std::find(calm.log.begin(), calm.log.end(), "remove");
  ASSERT_NE(it, calm.log.end());
  struct Row {
    bool notices;
    std::string value, after;
  };
  const std::vector<Row> rows = {
      {false, "hello wOrld", "hello "},
      {true, "hello wOrld", "hello wOrld"},
      {true, "hello wOrld THERE", "hello wOrld THERE"},
      {true, "say hello THERE", "say hello THERE"},
      {true, "hi", "hi"},  // too short for the delete to take anything
  };
  for (const Row& row : rows) {
    FakeOps ops = helloWorld();
    ops.notices = row.notices;
    ops.changeAt = static_cast<int>(it - calm.log.begin());
    ops.change = [&](Field& f) { f.set(row.value); };
    auto out = lnx::textwrite::replaceSelection(ops, kSeen, "THERE");
    EXPECT_EQ(out.status, kAXErrorCannotComplete) << row.value;
    EXPECT_TRUE(out.touched);
    EXPECT_EQ(ops.field.text, row.after) << row.value << (row.notices ? " (notices)" : "");
  }
}

// A key that lands between the selection and our text after the read that
// shows our insertion (Qt keeps the caret there until our caret move
// lands): the delete takes the selection, and then our text comes out too,
// so the field holds the user's change alone.
TEST(LinuxTextWrite, KeyBetweenTheSelectionAndOurTextTakesOursOut) {
  FakeOps calm = helloWorld();
  lnx::textwrite::replaceSelection(calm, kSeen, "THERE");
  auto it = std::find(calm.log.begin(), calm.log.end(), "remove");
  FakeOps ops = helloWorld();
  ops.changeAt = static_cast<int>(it - calm.log.begin());
  ops.change = [](Field& f) { f.text = f.text.substr(0, 11) + "x" + f.text.substr(11); };
  auto out = lnx::textwrite::replaceSelection(ops, kSeen, "THERE");
  EXPECT_EQ(out.status, kAXErrorCannotComplete);
  EXPECT_EQ(ops.field.text, "hello x");
}

// A key typed over a selection before ours, between the read that shows our
// insertion and the delete: the delete takes the wrong text; with notices
// it goes back and our insertion comes out.
TEST(LinuxTextWrite, KeyOverEarlierTextBeforeTheDeleteIsPutBack) {
  FakeOps calm = helloWorld();
  lnx::textwrite::replaceSelection(calm, kSeen, "THERE");
  auto it = std::find(calm.log.begin(), calm.log.end(), "remove");
  FakeOps ops = helloWorld();
  ops.notices = true;
  ops.changeAt = static_cast<int>(it - calm.log.begin());
  ops.change = [](Field& f) {
    f.cursor = 0, f.bound = 5;
    f.type('x');
  };
  auto out = lnx::textwrite::replaceSelection(ops, kSeen, "THERE");
  EXPECT_EQ(out.status, kAXErrorCannotComplete);
  EXPECT_EQ(ops.field.text, "x world");
}

// A field that counts offsets otherwise than the write (its unit told
// wrong): the insertion lands elsewhere and the text at the selection's
// offsets is not the selection, so nothing of the user's is deleted.
TEST(LinuxTextWrite, FieldWithOtherOffsetsNeverLosesTheUsersText) {
  for (int64_t skew : {-2, -1, 1, 3}) {
    for (const std::string& replacement : {std::string("THERE"), std::string()}) {
      FakeOps ops = helloWorld();
      ops.offsetSkew = skew;
      auto out = lnx::textwrite::replaceSelection(ops, kSeen, replacement);
      EXPECT_NE(out.status, kAXErrorSuccess) << skew;
      std::string text = ops.field.text;
      if (size_t at = text.find("THERE"); !replacement.empty() && at != std::string::npos) text.erase(at, 5);
      EXPECT_EQ(text, "hello world") << "skew " << skew << ": \"" << ops.field.text << "\"";
      EXPECT_EQ(std::count(ops.log.begin(), ops.log.end(), "remove"), 0) << skew;
    }
  }
}

// A delete that took text of the right size elsewhere than it was sent
// for: what it took goes back, and ours comes out.
TEST(LinuxTextWrite, DeleteThatLandedElsewhereIsPutBack) {
  for (const std::string& replacement : {std::string("THERE"), std::string()}) {
    FakeOps ops = helloWorld();
    ops.nextRemoveSkew = -6;  // takes "hello" in place of "world"
    auto out = lnx::textwrite::replaceSelection(ops, kSeen, replacement);
    EXPECT_EQ(out.status, kAXErrorCannotComplete);
    EXPECT_EQ(ops.field.text, "hello world") << "replacement \"" << replacement << "\"";
  }
}

// A notice that misreports what a delete took (Qt 6's text views send
// blanks) is not taken over a field that reads exactly as the write left it.
TEST(LinuxTextWrite, NoticeThatMisreportsTheDeleteIsNotBelieved) {
  for (const std::string& replacement : {std::string("THERE"), std::string()}) {
    FakeOps ops = helloWorld();
    ops.notices = true;
    ops.blankRemovalNotices = true;
    auto out = lnx::textwrite::replaceSelection(ops, kSeen, replacement);
    EXPECT_EQ(out.status, kAXErrorSuccess) << replacement;
    EXPECT_EQ(ops.field.text, "hello " + replacement);
  }
}

TEST(LinuxTextWrite, FieldThatDiffersFromWhatWasSeenIsNotTouched) {
  const std::vector<Field> fields = {{"hello wOrld", 11, 6}, {"hello world", 5, 0}, {"hello world", 11, 11}};
  for (const Field& f : fields) {
    FakeOps ops;
    ops.field = f;
    auto out = lnx::textwrite::replaceSelection(ops, kSeen, "THERE");
    EXPECT_EQ(out.status, kAXErrorCannotComplete);
    EXPECT_FALSE(out.touched);
    EXPECT_EQ(ops.field.text, f.text);
    EXPECT_EQ(std::count(ops.log.begin(), ops.log.end(), "insert"), 0);
  }
}

TEST(LinuxTextWrite, NulIsRefusedBeforeAnyCall) {
  FakeOps ops = helloWorld();
  auto out = lnx::textwrite::replaceSelection(ops, kSeen, std::string("ab\0cd", 5));
  EXPECT_EQ(out.status, kAXErrorIllegalArgument);
  EXPECT_FALSE(out.touched);
  EXPECT_TRUE(ops.log.empty());
  EXPECT_EQ(ops.field.text, "hello world");
}

TEST(LinuxTextWrite, EmptyReplacementDeletesTheSelectionAndCaretOnlyIsNoWrite) {
  FakeOps ops = helloWorld();
  EXPECT_EQ(lnx::textwrite::replaceSelection(ops, kSeen, "").status, kAXErrorSuccess);
  EXPECT_EQ(ops.field.text, "hello ");
  FakeOps caret;
  caret.field = {"abc", 1, 1};
  auto out = lnx::textwrite::replaceSelection(caret, std::nullopt, "");
  EXPECT_EQ(out.status, kAXErrorSuccess);
  EXPECT_FALSE(out.touched);
  EXPECT_EQ(caret.field.text, "abc");
}

// A field that answers the delete but keeps the selection: the selection
// still lies between the text before it and the text after, which must not
// read as the replacement with typed text after it. Whatever went in comes
// out, and the answer is a failure.
TEST(LinuxTextWrite, DeleteTheFieldKeepsIsAFailureAndOursComesOut) {
  for (const char* replacement : {"", "w", "x"}) {
    SCOPED_TRACE(replacement);
    FakeOps ops = helloWorld();
    ops.keepsDeletes = 1;
    EXPECT_EQ(lnx::textwrite::replaceSelection(ops, kSeen, replacement).status, kAXErrorCannotComplete);
    EXPECT_EQ(ops.field.text, "hello world");
  }
}

TEST(LinuxTextWrite, LargeWriteThatLandsLateIsReportedLanded) {
  const std::string big(3'000'000, 'a');
  FakeOps ops = helloWorld();
  ops.insertShowsAfter = 12'900'000'000;  // 12.9 s, as GTK took for this size
  auto out = lnx::textwrite::replaceSelection(ops, kSeen, big);
  EXPECT_EQ(out.status, kAXErrorSuccess);
  EXPECT_EQ(ops.field.text, "hello " + big);
  // A small write that never shows is given up well before.
  FakeOps small = helloWorld();
  small.insertShowsAfter = 5'000'000'000;
  EXPECT_EQ(lnx::textwrite::replaceSelection(small, kSeen, "x").status, kAXErrorCannotComplete);
  EXPECT_EQ(small.field.text, "hello world");
  EXPECT_LT(small.clock, 1'000'000'000u);
}

// A field with a length limit takes part of a long text, or loses the end
// of the user's to make room: either way the field ends as it was, or holds
// the whole replacement where there was room for it beside the selection.
TEST(LinuxTextWrite, LengthLimitedFieldEndsAsItWasOrWritten) {
  struct Case {
    size_t limit;
    std::string text;
  };
  const std::vector<Case> cases = {
      {20, std::string(100, 'w')},  // ours cut
      {20, "wwwwwwwwwwww"},         // ours whole, the end of the text cut
      {20, "wwwwwwwwwwwwww"},       // ours cut by one more than the room
      {20, "wwwwworld"},            // ours ends as the user's text began
      {16, "THERE"},                // the result would fit, but not beside the selection
      {18, "THERE"},                // fits beside the selection: lands
  };
  for (bool cutsTheEnd : {false, true})
    for (bool notices : {false, true})
      for (const Case& c : cases) {
        FakeOps ops = helloWorld();
        ops.field.maxLength = c.limit;
        ops.field.cutsTheEnd = cutsTheEnd;
        ops.field.text += "!!";  // "hello world!!", "world" selected
        ops.notices = notices;
        Seen seen{"hello world!!", {6, 11}};
        auto out = lnx::textwrite::replaceSelection(ops, seen, c.text);
        std::string written = "hello " + c.text + "!!";
        std::string what = c.text + (cutsTheEnd ? " (cuts the end)" : " (cuts ours)") + (notices ? " (notices)" : "");
        // Ours goes in before the selection goes out.
        if (seen.text.size() + c.text.size() <= c.limit) {
          EXPECT_EQ(out.status, kAXErrorSuccess) << what;
          EXPECT_EQ(ops.field.text, written) << what;
        } else {
          EXPECT_EQ(out.status, kAXErrorCannotComplete) << what;
          EXPECT_EQ(ops.field.text, "hello world!!") << what;
        }
      }
}

// A toolkit that takes longer over the insertion than a write of that size
// may take: the insertion is waited for (the platform's calls wait while the
// application works), seen, and taken out; within the time, it lands.
TEST(LinuxTextWrite, InsertionSlowerThanTheWriteMayTakeIsTakenOut) {
  const std::string big(1'000'000, 'w');
  for (uint64_t insertTakes : {uint64_t{60'000'000'000}, uint64_t{12'000'000'000}, uint64_t{3'000'000'000}}) {
    FakeOps ops = helloWorld();
    ops.takes = [&](const std::string& call) { return call == "insert" ? insertTakes : 0; };
    auto out = lnx::textwrite::replaceSelection(ops, kSeen, big);
    EXPECT_TRUE(out.touched);
    if (insertTakes > lnx::textwrite::landingWaitNanos(big.size() + 11)) {
      EXPECT_EQ(out.status, kAXErrorCannotComplete) << insertTakes;
      EXPECT_EQ(ops.field.text, "hello world") << insertTakes;
      EXPECT_EQ(std::count(ops.log.begin(), ops.log.end(), "remove"), 1);  // ours out, the selection untouched
    } else {
      EXPECT_EQ(out.status, kAXErrorSuccess) << insertTakes;
      EXPECT_EQ(ops.field.text, "hello " + big) << insertTakes;
    }
  }
}

// With nothing selected the insertion is the whole write: one that shows
// late has nothing left to delete, and stays, answered as landed.
TEST(LinuxTextWrite, SlowInsertionAtACaretLands) {
  const std::string big(1'000'000, 'w');
  for (int64_t caret : {0, 6, 11}) {
    FakeOps ops = helloWorld();
    ops.field.cursor = ops.field.bound = caret;
    ops.takes = [](const std::string& call) { return call == "insert" ? uint64_t{60'000'000'000} : 0; };
    auto out = lnx::textwrite::replaceSelection(ops, Seen{"hello world", {caret, caret}}, big);
    std::string written = "hello world";
    written.insert(static_cast<size_t>(caret), big);
    EXPECT_EQ(out.status, kAXErrorSuccess) << caret;
    EXPECT_TRUE(out.touched) << caret;
    EXPECT_TRUE(ops.field.text == written) << caret << ": " << ops.field.text.size() << " bytes";
    EXPECT_EQ(std::count(ops.log.begin(), ops.log.end(), "remove"), 0) << caret;
  }
}

TEST(LinuxTextWrite, RangeLandsOnlyAsRequested) {
  struct Row {
    Span want;
    AXError status;
  };
  const std::vector<Row> rows = {
      {{2, 5}, kAXErrorSuccess},
      {{4, 4}, kAXErrorSuccess},
      {{8, 20}, kAXErrorCannotComplete},  // the field keeps only 8-11: not what was asked
  };
  for (const Row& r : rows) {
    FakeOps ops = helloWorld();
    EXPECT_EQ(lnx::textwrite::selectRange(ops, r.want), r.status) << r.want.start << "," << r.want.end;
  }
}

TEST(LinuxTextWrite, RangeThatCannotBeToldIsLookedAtUntilTheWaitEnds) {
  FakeOps told = helloWorld();
  told.untoldReads = 3;  // the answer of the selection before, then ours
  EXPECT_EQ(lnx::textwrite::selectRange(told, {2, 5}), kAXErrorSuccess);
  EXPECT_EQ(told.untoldReads, 0);
  FakeOps never = helloWorld();
  never.untoldReads = -1;
  EXPECT_EQ(lnx::textwrite::selectRange(never, {2, 5}), kAXErrorCannotComplete);
  EXPECT_GE(never.clock, 1'000'000'000u);  // it waited the whole wait
}

}  // namespace
