// The write algorithm of text_write.h.
#include "text_write.h"

#include <algorithm>
#include <vector>

namespace lnx::textwrite {

namespace {

constexpr uint64_t kBaseWaitNanos = 400'000'000;  // Firefox shows a change 50-300 ms after it answers
// A range must read back exactly as asked, and Firefox shows it late: on a
// loaded machine later than 400 ms. Only a range that never lands waits it out.
constexpr uint64_t kRangeWaitNanos = 1'000'000'000;
constexpr uint64_t kNanosPerByte = 10'000;        // GTK lays out about 4 µs a character here
constexpr uint32_t kPollMicros = 15'000;

size_t charLength(unsigned char c) {
  return c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
}

// `s` with `insert` put in place of code points [from, to).
std::string spliced(const std::string& s, int64_t from, int64_t to, const std::string& insert) {
  return s.substr(0, byteOfCodePoint(s, from)) + insert + s.substr(byteOfCodePoint(s, to));
}

// Reads the text until `stop` says so or the deadline passes; the last text
// read is left in `now`.
template <typename Stop>
AXError readUntil(Ops& ops, uint64_t deadline, std::string* now, Stop stop) {
  for (;;) {
    if (AXError s = ops.readText(now)) return s;
    if (stop(*now) || ops.nanos() >= deadline) return kAXErrorSuccess;
    ops.pause(kPollMicros);
  }
}

// The code point offsets at which `needle` stands in `hay`.
std::vector<int64_t> occurrences(const std::string& hay, const std::string& needle) {
  std::vector<int64_t> out;
  if (needle.empty()) return out;
  int64_t index = 0;
  for (size_t i = 0; i < hay.size(); i += charLength(static_cast<unsigned char>(hay[i])), ++index)
    if (hay.compare(i, needle.size(), needle) == 0) out.push_back(index);
  return out;
}

// Takes our inserted text out of a field that changed under the write: when
// the insertion stands where it was put (or at the end, where a toolkit puts
// an insertion past a text that got shorter), or is the only copy of it,
// and the field reads the same twice. A keystroke shows in two steps (GTK 4:
// the selection deleted, then the character), so a field read between them
// is looked at again, a few times, on the text that followed.
void undoInsertion(Ops& ops, std::string now, int64_t at, const std::string& inserted) {
  int64_t length = codePoints(inserted);
  for (int tries = 0; tries < 4; ++tries) {
    auto found = occurrences(now, inserted);
    int64_t atEnd = codePoints(now) - length;
    std::optional<int64_t> where;
    for (int64_t p : found)
      if (p == at || p == atEnd) where = p;
    if (!where && found.size() == 1) where = found[0];
    if (!where) return;
    std::string check;
    if (ops.readText(&check)) return;
    if (check == now) {
      ops.remove({*where, *where + length});
      return;
    }
    now = std::move(check);  // changed again: look for it in what the field holds now
  }
}

// A delete works on offsets: a whole new value set just before it makes it
// take other text than the selection. The field's notice says what it took
// (`selected` is what it should have); anything else goes back where it
// was, and our insertion, if any, comes out unless the notices show that
// the change took it already (a new value in place of the whole text).
// True when it had to.
bool putBackWrongDeletion(Ops& ops, Span sel, const std::string& selected, const std::string& inserted) {
  std::optional<std::string> took = ops.removedText();
  if (!took || *took == selected) return false;
  bool oursGone = inserted.empty() || ops.othersTookInsertion();  // asked before our next insert
  ops.insert(sel.start, *took);
  std::string now;
  if (!oursGone && !ops.readText(&now)) undoInsertion(ops, now, sel.end, inserted);
  return true;
}

// Whether the field holds the replacement where the selection was: exactly,
// or with text the user typed after it (the caret stands after our text
// once it is in, so a keystroke in the meantime lands there).
bool holdsReplacement(const std::string& now, const std::string& before, const std::string& after) {
  return now.size() >= before.size() + after.size() && now.compare(0, before.size(), before) == 0 &&
         now.compare(now.size() - after.size(), after.size(), after) == 0;
}

// Waits for the field to hold the replacement; success when it does.
AXError confirm(Ops& ops, const std::string& before, const std::string& after, uint64_t deadline,
                std::string* now) {
  auto landed = [&](const std::string& t) { return holdsReplacement(t, before, after); };
  if (AXError s = readUntil(ops, deadline, now, landed)) return s;
  return landed(*now) ? kAXErrorSuccess : kAXErrorCannotComplete;
}

}  // namespace

int64_t codePoints(const std::string& s) {
  int64_t n = 0;
  for (size_t i = 0; i < s.size(); i += charLength(static_cast<unsigned char>(s[i]))) ++n;
  return n;
}

size_t byteOfCodePoint(const std::string& s, int64_t index) {
  size_t i = 0;
  for (int64_t n = 0; i < s.size() && n < index; ++n)
    i = std::min(s.size(), i + charLength(static_cast<unsigned char>(s[i])));
  return i;
}

uint64_t landingWaitNanos(size_t bytes) { return kBaseWaitNanos + static_cast<uint64_t>(bytes) * kNanosPerByte; }

Outcome replaceSelection(Ops& ops, const std::optional<Seen>& seen, const std::string& replacement) {
  // D-Bus strings end at a NUL: such a text would arrive cut. Refused before
  // anything is read or written.
  if (replacement.find('\0') != std::string::npos) return {kAXErrorIllegalArgument, false};
  std::string live;
  Span sel;
  if (AXError s = ops.readText(&live)) return {s, false};
  if (AXError s = ops.readSelection(&sel)) return {s, false};
  // The field must still be what the caller saw: the selection the guard
  // checked, in the text it checked.
  if (seen && (seen->text != live || seen->selection != sel)) return {kAXErrorCannotComplete, false};
  int64_t total = codePoints(live);
  sel.start = std::clamp<int64_t>(sel.start, 0, total);
  sel.end = std::clamp<int64_t>(sel.end, sel.start, total);

  // The field once written: `before` (the text up to the selection and the
  // replacement), then `after` (the text after the selection).
  const std::string before = live.substr(0, byteOfCodePoint(live, sel.start)) + replacement;
  const std::string after = live.substr(byteOfCodePoint(live, sel.end));
  const std::string selected = live.substr(before.size() - replacement.size(),
                                           live.size() - after.size() - (before.size() - replacement.size()));
  const uint64_t deadline = ops.nanos() + landingWaitNanos(live.size() + replacement.size());
  Outcome out{kAXErrorSuccess, true};
  std::string now;
  if (replacement.empty()) {
    if (sel.start == sel.end) return {kAXErrorSuccess, false};  // nothing selected, nothing to put in
    ops.watch();
    AXError s = ops.remove(sel);
    if (s && s != kAXErrorCannotComplete && s != kAXErrorFailure) return {s, true};
    if (!s && putBackWrongDeletion(ops, sel, selected, "")) return {kAXErrorCannotComplete, true};
    out.status = confirm(ops, before, after, deadline, &now);
  } else if (AXError s = ops.replace(sel, replacement); s != kAXErrorAttributeUnsupported) {
    if (s && s != kAXErrorCannotComplete && s != kAXErrorFailure) return {s, true};
    out.status = confirm(ops, before, after, deadline, &now);
  } else {
    // The new text goes in after the selection; the selection goes only
    // once the field reads exactly as the insertion alone leaves it.
    const std::string middle = spliced(live, sel.end, sel.end, replacement);
    if (sel.end > sel.start) ops.watch();
    s = ops.insert(sel.end, replacement);
    // A refusal or a timed-out call may still land: the read-back decides.
    if (s && s != kAXErrorCannotComplete && s != kAXErrorFailure) return {s, true};
    // The caret after our text at once (GTK 4 keeps the selection over an
    // insertion): a key typed from now on lands after it, never in place of
    // the selection or between our text and the rest.
    if (!s) ops.setCaret(sel.end + codePoints(replacement));
    bool refused = s == kAXErrorFailure;
    if (AXError rs = readUntil(ops, refused ? 0 : deadline, &now,
                               [&](const std::string& t) { return t != live; }))
      return {rs, true};
    if (now == live) return {kAXErrorCannotComplete, true};  // nothing landed
    if (now != middle) {
      // The user's change came first (or between): ours must not stay,
      // nor any padding the toolkit put before it.
      auto put = ops.inserted();
      undoInsertion(ops, now, put ? put->first : sel.end, put ? put->second : replacement);
      return {kAXErrorCannotComplete, true};
    }
    if (sel.end > sel.start) {
      s = ops.remove(sel);
      if (s && s != kAXErrorCannotComplete && s != kAXErrorFailure) return {s, true};
      if (!s && putBackWrongDeletion(ops, sel, selected, replacement)) return {kAXErrorCannotComplete, true};
    }
    out.status = confirm(ops, before, after, deadline, &now);
    // A key typed between the selection and our text (Qt leaves the caret
    // there until our caret move lands): the field holds neither the
    // replacement nor the user's change alone, so ours comes out.
    if (out.status == kAXErrorCannotComplete && now != middle) undoInsertion(ops, now, sel.start, replacement);
  }
  if (out.status) return out;
  // The caret after the new text, where native fields leave it, unless the
  // user has typed on since.
  int64_t caret = sel.start + codePoints(replacement);
  Span at;
  if (now.size() == before.size() + after.size() && !ops.readSelection(&at) && at != Span{caret, caret})
    ops.setCaret(caret);
  return out;
}

AXError selectRange(Ops& ops, Span want) {
  AXError s = want.start == want.end ? ops.setCaret(want.start) : ops.setSelection(want);
  if (s == kAXErrorFailure) return kAXErrorIllegalArgument;  // the toolkit said no
  if (s) return s;
  uint64_t deadline = ops.nanos() + kRangeWaitNanos;
  for (;;) {
    Span now;
    AXError rs = ops.readSelection(&now);
    // A selection that cannot be told (kAXErrorNoValue) may be the one
    // before the change: looked at again until the deadline.
    if (rs && rs != kAXErrorNoValue) return rs;
    if (!rs && now == want) return kAXErrorSuccess;
    if (ops.nanos() >= deadline) return kAXErrorCannotComplete;
    ops.pause(kPollMicros);
  }
}

namespace {
struct Memory {
  std::string key;  // empty: nothing remembered
  Seen seen;
};
Memory& memory() {
  static Memory m;
  return m;
}
}  // namespace

void remember(const std::string& key, Seen seen) { memory() = {key, std::move(seen)}; }

std::optional<Seen> recalled(const std::string& key) {
  if (key.empty() || memory().key != key) return std::nullopt;
  return memory().seen;
}

void forget(const std::string& key) {
  if (memory().key == key) memory() = {};
}

}  // namespace lnx::textwrite
