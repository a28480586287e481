// The write algorithm of text_write.h.
#include "atspi/text_write.h"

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

// `s` cut into code points [from, to).
std::string cut(const std::string& s, Span span) {
  size_t from = byteOfCodePoint(s, span.start);
  return s.substr(from, byteOfCodePoint(s, span.end) - from);
}

// Deletes `span` only when it holds `expected`: in `whole`, the text just
// read, and as the toolkit answers for those very offsets (a field that
// counts offsets otherwise than we do answers other text there). Nothing
// when the delete was not sent.
std::optional<AXError> removeExactly(Ops& ops, const std::string& whole, Span span, const std::string& expected) {
  if (span.end <= span.start || cut(whole, span) != expected) return std::nullopt;
  std::string there;
  if (AXError s = ops.readRange(span, &there); s || there != expected) return std::nullopt;
  return ops.remove(span);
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
      removeExactly(ops, check, {*where, *where + length}, inserted);
      return;
    }
    now = std::move(check);  // changed again: look for it in what the field holds now
  }
}

// Where `now` is `was` with one run of `length` code points taken out,
// that run and where it stood.
std::optional<std::pair<int64_t, std::string>> lostRun(const std::string& was, const std::string& now,
                                                       int64_t length) {
  if (now.size() >= was.size()) return std::nullopt;
  size_t head = 0;
  while (head < now.size() && was[head] == now[head]) ++head;
  while (head > 0 && (static_cast<unsigned char>(was[head]) & 0xC0) == 0x80) --head;  // a character's start
  size_t run = was.size() - now.size();
  if (was.compare(head + run, std::string::npos, now, head, std::string::npos) != 0) return std::nullopt;
  std::string taken = was.substr(head, run);
  if (codePoints(taken) != length) return std::nullopt;
  return std::pair{codePoints(was.substr(0, head)), taken};
}

// A delete of the right size that took other text than the span it was
// sent for (a field whose offsets moved under it between our check and the
// delete): what it took goes back where it was. True when it did.
bool putBackMisplacedDelete(Ops& ops, const std::string& was, const std::string& now, Span span) {
  if (spliced(was, span.start, span.end, "") == now) return false;  // it took what it was sent for
  auto lost = lostRun(was, now, span.end - span.start);
  if (!lost) return false;
  ops.insert(lost->first, lost->second);
  return true;
}

// A delete works on offsets: a whole new value set just before it makes it
// take other text than the selection. The field's notice says what it took
// (`selected` is what it should have); anything else goes back where it
// was, and our insertion, if any, comes out unless the notices show that
// the change took it already (a new value in place of the whole text).
// A notice is only a toolkit's word (Qt 6's text views tell every delete
// as blanks): a field that reads as `written`, the text our delete was to
// leave, took the selection whatever its notice says. True when it had to.
bool putBackWrongDeletion(Ops& ops, Span sel, const std::string& selected, const std::string& inserted,
                          const std::string& written) {
  std::optional<std::string> took = ops.removedText();
  if (!took || *took == selected) return false;
  std::string now;
  if (!ops.readText(&now) && now == written) return false;
  bool oursGone = inserted.empty() || ops.othersTookInsertion();  // asked before our next insert
  ops.insert(sel.start, *took);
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
    std::optional<AXError> s = removeExactly(ops, live, sel, selected);
    if (!s) return {kAXErrorCannotComplete, false};  // the span holds other text for the toolkit
    if (*s && *s != kAXErrorCannotComplete && *s != kAXErrorFailure) return {*s, true};
    if (!*s && putBackWrongDeletion(ops, sel, selected, "", before + after)) return {kAXErrorCannotComplete, true};
    out.status = confirm(ops, before, after, deadline, &now);
    if (out.status == kAXErrorCannotComplete) putBackMisplacedDelete(ops, live, now, sel);
  } else {
    // The new text goes in after the selection; the selection goes only
    // once the field reads exactly as the insertion alone leaves it.
    const std::string middle = spliced(live, sel.end, sel.end, replacement);
    if (sel.end > sel.start) ops.watch();
    AXError s = ops.insert(sel.end, replacement);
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
      // The user's change came first (or between), or the field put our
      // text elsewhere than asked: ours must not stay, nor any padding the
      // toolkit put before it.
      auto put = ops.inserted();
      undoInsertion(ops, now, put ? put->first : sel.end, put ? put->second : replacement);
      return {kAXErrorCannotComplete, true};
    }
    if (sel.end > sel.start) {
      std::optional<AXError> rs = removeExactly(ops, middle, sel, selected);
      if (!rs) {
        // The toolkit's offsets do not hold the selection: nothing of the
        // user's goes, and ours comes out.
        undoInsertion(ops, middle, sel.end, replacement);
        return {kAXErrorCannotComplete, true};
      }
      if (*rs && *rs != kAXErrorCannotComplete && *rs != kAXErrorFailure) return {*rs, true};
      if (!*rs && putBackWrongDeletion(ops, sel, selected, replacement, before + after))
        return {kAXErrorCannotComplete, true};
    }
    out.status = confirm(ops, before, after, deadline, &now);
    if (out.status == kAXErrorCannotComplete && putBackMisplacedDelete(ops, middle, now, sel)) {
      // The user's text is back; ours comes out as from any failed write.
      if (!ops.readText(&now)) undoInsertion(ops, now, sel.end, replacement);
    } else if (out.status == kAXErrorCannotComplete && now != middle) {
      // A key typed between the selection and our text (Qt leaves the caret
      // there until our caret move lands): the field holds neither the
      // replacement nor the user's change alone, so ours comes out.
      undoInsertion(ops, now, sel.start, replacement);
    }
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
  // A call without an answer may have landed all the same: the read-back decides.
  if (s && s != kAXErrorCannotComplete) return s;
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

}  // namespace lnx::textwrite
