// The Linux backend's write algorithm (platform/linux/text_write.cpp) against
// a field that behaves like a GTK 3 entry, with a user's change put between
// any two of the algorithm's calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "text_write.h"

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

  Span selection() const { return {std::min(cursor, bound), std::max(cursor, bound)}; }
  void insert(int64_t at, const std::string& s) {
    at = std::clamp<int64_t>(at, 0, static_cast<int64_t>(text.size()));
    text.insert(static_cast<size_t>(at), s);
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
    text.replace(static_cast<size_t>(s.start), static_cast<size_t>(s.end - s.start), 1, c);
    cursor = bound = s.start + 1;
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
  int untoldReads = 0;  // selection reads that cannot tell it; -1: all

  void step(const char* name) {
    if (pending && clock >= pending->first) {
      field.insert(pending->second.first, pending->second.second);
      pending.reset();
    }
    int n = calls++;
    if (n == changeAt && change) change(field);
    if (n == changeAt + 1 && then) then(field);
    log.push_back(name);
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
  AXError insert(int64_t at, const std::string& text) override {
    step("insert");
    if (insertShowsAfter) {
      pending = {{clock + insertShowsAfter, {at, text}}};
      return kAXErrorCannotComplete;  // the call timed out; the text comes later
    }
    field.insert(at, text);
    return kAXErrorSuccess;
  }
  AXError remove(Span s) override {
    step("remove");
    field.remove(s);
    return kAXErrorSuccess;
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
      {"value set", [](Field& f) { f = {"hello wOrld", 0, 0}; }, {"hello wOrld"}, {"hello wOrld"}},
  };
  FakeOps calm = helloWorld();
  ASSERT_EQ(lnx::textwrite::replaceSelection(calm, kSeen, "THERE").status, kAXErrorSuccess);
  ASSERT_EQ(calm.field.text, "hello THERE");
  EXPECT_EQ(calm.field.selection(), (Span{11, 11}));
  for (const auto& c : cases) {
    for (int at = 0; at <= static_cast<int>(calm.log.size()); ++at) {
      // The one interleaving offsets cannot guard: a whole new value between
      // the read that shows our insertion and the delete (below).
      if (std::string(c.name) == "value set" && at < static_cast<int>(calm.log.size()) &&
          calm.log[static_cast<size_t>(at)] == "remove")
        continue;
      FakeOps ops = helloWorld();
      ops.changeAt = at;
      ops.change = c.change;
      auto out = lnx::textwrite::replaceSelection(ops, kSeen, "THERE");
      if (ops.calls <= at) c.change(ops.field);  // the change came after the write
      const auto& allowed = out.status == kAXErrorSuccess ? c.ifLanded : c.ifRefused;
      EXPECT_NE(std::find(allowed.begin(), allowed.end(), ops.field.text), allowed.end())
          << c.name << " before call " << at << ": \"" << ops.field.text << "\" with status " << out.status;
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

TEST(LinuxTextWrite, NewValueJustBeforeTheDeleteIsReportedAsFailure) {
  FakeOps calm = helloWorld();
  lnx::textwrite::replaceSelection(calm, kSeen, "THERE");
  auto it = std::find(calm.log.begin(), calm.log.end(), "remove");
  ASSERT_NE(it, calm.log.end());
  FakeOps ops = helloWorld();
  ops.changeAt = static_cast<int>(it - calm.log.begin());
  ops.change = [](Field& f) { f = {"hello wOrld", 0, 0}; };
  auto out = lnx::textwrite::replaceSelection(ops, kSeen, "THERE");
  EXPECT_EQ(out.status, kAXErrorCannotComplete);
  EXPECT_TRUE(out.touched);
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
