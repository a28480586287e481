// The write algorithm of text_write.h.
#include "atspi/text_write.h"

#include <algorithm>
#include <functional>
#include <string_view>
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

// Whether `needle` stands at code point `index` of `hay`.
bool standsAt(const std::string& hay, int64_t index, const std::string& needle) {
  if (index < 0) return false;
  size_t at = byteOfCodePoint(hay, index);
  return at + needle.size() <= hay.size() && hay.compare(at, needle.size(), needle) == 0;
}

// The code point offsets at which `needle` stands in `hay`, up to two (is
// it the only copy?). Linear in the texts: a megabyte of one letter is a
// text a write meets.
std::vector<int64_t> firstTwo(const std::string& hay, const std::string& needle) {
  std::vector<int64_t> out;
  if (needle.empty()) return out;
  std::boyer_moore_searcher search(needle.begin(), needle.end());
  for (auto from = hay.begin(); out.size() < 2;) {
    auto it = std::search(from, hay.end(), search);
    if (it == hay.end()) break;
    size_t byte = static_cast<size_t>(it - hay.begin());
    if (byte == 0 || (static_cast<unsigned char>(hay[byte]) & 0xC0) != 0x80)  // on a character's start
      out.push_back(codePoints(hay.substr(0, byte)));
    from = it + 1;
  }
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
// True when it found it (and sent the delete).
bool undoInsertion(Ops& ops, std::string now, int64_t at, const std::string& inserted) {
  int64_t length = codePoints(inserted);
  for (int tries = 0; tries < 4; ++tries) {
    int64_t atEnd = codePoints(now) - length;
    std::optional<int64_t> where;
    if (standsAt(now, at, inserted)) {
      where = at;
    } else if (standsAt(now, atEnd, inserted)) {
      where = atEnd;
    } else if (auto found = firstTwo(now, inserted); found.size() == 1) {
      where = found[0];
    }
    if (!where) return false;
    std::string check;
    if (ops.readText(&check)) return false;
    if (check == now) return removeExactly(ops, check, {*where, *where + length}, inserted).has_value();
    now = std::move(check);  // changed again: look for it in what the field holds now
  }
  return false;
}

// A field with a length limit takes only the beginning of a long insertion
// (GTK's entry: 65,535 characters in all), or keeps the beginning of the
// text it makes and loses the end of the user's (Qt's line edit, 32,767).
// Where `now` is `live` with a beginning of `inserted` put in at `at` and
// the text after it cut short, that beginning comes out and what was cut
// goes back, once the field reads the same twice. True when it matched.
bool undoCutInsertion(Ops& ops, const std::string& now, const std::string& live, int64_t at,
                      const std::string& inserted) {
  const size_t head = byteOfCodePoint(live, at);
  if (now.size() < live.size() || now.compare(0, head, live, 0, head) != 0) return false;
  const std::string_view rest = std::string_view(now).substr(head), tail = std::string_view(live).substr(head);
  const std::string_view ours(inserted);
  auto boundary = [&](size_t m) { return m == ours.size() || (static_cast<unsigned char>(ours[m]) & 0xC0) != 0x80; };
  // Ours cut, the user's text after it whole (GTK); or ours whole or cut and
  // the user's text after it cut (Qt).
  std::optional<size_t> taken;
  if (rest.size() >= tail.size() && rest.size() - tail.size() <= ours.size() &&
      rest.substr(rest.size() - tail.size()) == tail && boundary(rest.size() - tail.size()) &&
      rest.substr(0, rest.size() - tail.size()) == ours.substr(0, rest.size() - tail.size())) {
    taken = rest.size() - tail.size();
  } else {
    size_t m = 0;
    while (m < rest.size() && m < ours.size() && rest[m] == ours[m]) ++m;
    while (m > 0 && !boundary(m)) --m;
    if (tail.substr(0, rest.size() - m) == rest.substr(m)) taken = m;
  }
  if (!taken || (*taken == ours.size() && rest.size() - *taken == tail.size())) return false;
  std::string check;
  if (ops.readText(&check) || check != now) return false;
  const std::string mine(ours.substr(0, *taken));
  const int64_t kept = codePoints(std::string(rest.substr(*taken)));
  if (!mine.empty()) {
    std::optional<AXError> s = removeExactly(ops, now, {at, at + codePoints(mine)}, mine);
    if (!s || *s) return true;
  }
  const std::string lost(tail.substr(rest.size() - *taken));
  if (lost.empty()) return true;
  // What the delete left: the user's text up to the cut.
  const std::string cutShort = live.substr(0, head) + std::string(rest.substr(*taken));
  if (!ops.readText(&check) && check == cutShort) ops.insert(at + kept, lost);
  return true;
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
// Nothing when the field could not be read: nothing more can be done then.
// `unchanged` is the field as it stands when the delete did not take (a
// read-only field that answers it): it never counts as landed, though it
// can hold `before` and `after` (the selection read as typed text).
std::optional<AXError> confirm(Ops& ops, const std::string& before, const std::string& after,
                               const std::string& unchanged, uint64_t deadline, std::string* now) {
  auto landed = [&](const std::string& t) { return t != unchanged && holdsReplacement(t, before, after); };
  if (readUntil(ops, deadline, now, landed)) return std::nullopt;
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
    std::optional<AXError> landed = confirm(ops, before, after, live, deadline, &now);
    if (!landed) return {kAXErrorCannotComplete, true};
    out.status = *landed;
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
    // A field that cannot be read now (an application that stopped
    // answering for longer than the calls wait, app_snapshot.h) may hold
    // our text: nothing can be checked or taken out, and the answer is a
    // failure the caller must read the field after.
    if (readUntil(ops, refused ? 0 : deadline, &now, [&](const std::string& t) { return t != live; }))
      return {kAXErrorCannotComplete, true};
    if (now == live) return {kAXErrorCannotComplete, true};  // nothing landed
    if (now != middle) {
      // The user's change came first (or between), or the field put our
      // text elsewhere than asked, or took only part of it: ours must not
      // stay, nor any padding the toolkit put before it.
      auto put = ops.inserted();
      if (!undoCutInsertion(ops, now, live, sel.end, replacement))
        undoInsertion(ops, now, put ? put->first : sel.end, put ? put->second : replacement);
      return {kAXErrorCannotComplete, true};
    }
    if (sel.end > sel.start && ops.nanos() >= deadline) {
      // The toolkit took longer over our text than a write of this size may
      // take (Qt lays a long line out in a time that grows with its square):
      // the delete would take as long again, so ours comes out instead, and
      // the field is as it was. With nothing selected the insertion was the
      // whole write: it stays.
      undoInsertion(ops, middle, sel.end, replacement);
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
    std::optional<AXError> landed =
        confirm(ops, before, after, sel.end > sel.start ? middle : live, deadline, &now);
    if (!landed) return {kAXErrorCannotComplete, true};
    out.status = *landed;
    if (out.status == kAXErrorCannotComplete && putBackMisplacedDelete(ops, middle, now, sel)) {
      // The user's text is back; ours comes out as from any failed write.
      if (!ops.readText(&now)) undoInsertion(ops, now, sel.end, replacement);
    } else if (out.status == kAXErrorCannotComplete && now != middle) {
      // A key typed between the selection and our text (Qt leaves the caret
      // there until our caret move lands): the field holds neither the
      // replacement nor the user's change alone, so ours comes out.
      undoInsertion(ops, now, sel.start, replacement);
    } else if (out.status == kAXErrorCannotComplete) {
      // The delete did not take (a field that answers it and keeps the
      // text): ours comes out from after the selection.
      undoInsertion(ops, now, sel.end, replacement);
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
