// The write side of the accessibility API over AT-SPI2: setting attributes,
// the settable test and the press action.
//
// Toolkits answer most AT-SPI2 writes with "done" whether or not anything
// changed (a read-only GTK entry, every EditableText call in Firefox), so no
// write here is taken on the toolkit's word: each one reads the element back
// and answers success only when the change is there. Firefox applies
// selection changes a moment later, so the read-back waits a little for the
// change to show (kLandingWaitNanos) before it calls a write lost.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <utility>

#include "atspi/app_snapshot.h"
#include "atspi/calls.h"
#include "atspi/core.h"
#include "atspi/roles.h"
#include "atspi/text.h"
#include "atspi/text_write.h"
#include "atspi/toolkit.h"
#include "atspi/translate.h"

using Kind = AXElementImpl::Kind;
using lnx::Ref;
namespace atspi = lnx::atspi;

namespace {

// How long a write may take to show in a read-back. GTK applies writes
// before it answers; Firefox within about 50-300 ms here.
constexpr uint64_t kLandingWaitNanos = 400'000'000;
constexpr uint32_t kPollMicros = 15'000;

// A call's answer: its status, or kAXErrorFailure where the toolkit said
// "false".
AXError answer(const atspi::Done& d) { return d.status ? d.status : d.done ? kAXErrorSuccess : kAXErrorFailure; }

// A refusal that took the whole call timeout is an application that did not
// answer, not an element without the means.
AXError refusal(AXError status, uint64_t startedAt) {
  double took = static_cast<double>(monotonicNanos() - startedAt) / 1e9;
  return took >= 0.9 * lnx::callTimeout() ? kAXErrorCannotComplete : status;
}

// Only elements that stand for an object of their own take writes; the
// application, the system-wide element and the menu and system-menu elements
// this backend adds have nothing to write to.
AXError nodeOf(const AXUIElementRef& e, Ref* out) {
  if (!e) return kAXErrorIllegalArgument;
  if (!lnx::connected()) return lnx::unreachableStatus();
  *out = e->kind == Kind::node ? e->acc : Ref{};
  return kAXErrorSuccess;
}

// The state set, read live (a write needs it as it is now).
struct States {
  AXError status = kAXErrorSuccess;
  uint64_t bits = 0;
  explicit States(const Ref& r) { status = atspi::getState(r, &bits); }
  // An object that has gone away answers an error (no such object) or DEFUNCT.
  bool gone() const { return status || has(lnx::kStateDefunct); }
  bool has(lnx::State s) const { return !status && ((bits >> s) & 1u); }
  AXError goneStatus() const {
    return status == kAXErrorCannotComplete ? status : kAXErrorInvalidUIElement;
  }
};

bool hasInterface(const Ref& r, uint32_t bit) {
  return !lnx::need(r, lnx::kInterfaces) && (lnx::node(r).interfaces & bit);
}

// Firefox answers every EditableText call with success and changes nothing;
// its selection calls do work (the row's editableTextLands).
bool editableTextLands(const Ref& r) { return lnx::rowFor(r).editableTextLands; }

// ---- text as AT-SPI2 gives it: code points (Firefox pads non-BMP ones)

AXError readText(const Ref& r, std::string* out) {
  int32_t end = -1;
  // GTK 4's entries answer "" to an end of -1: ask with the length.
  if (!lnx::rowFor(r).wholeTextByMinusOne)
    if (AXError s = atspi::characterCount(r, &end)) return s;
  return atspi::getText(r, 0, end, out);
}

int32_t clampInt(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Reads back until `landed` says the write shows, for at most `waitNanos`.
// `landed` answers a status (a failed read ends the wait) and sets its flag.
template <typename Check>
AXError waitLanded(Check landed, uint64_t waitNanos = kLandingWaitNanos) {
  uint64_t deadline = monotonicNanos() + waitNanos;
  for (;;) {
    bool done = false;
    if (AXError s = landed(&done)) return s;
    if (done) return kAXErrorSuccess;
    if (monotonicNanos() >= deadline) return kAXErrorCannotComplete;
    sleepMicros(kPollMicros);
  }
}

// ---- the writes

// The field as text_write sees it: the Text and EditableText calls of one
// object. text_write counts code points of the text as read; Qt counts
// UTF-16 units, converted here with the text last read (the calls that take
// offsets follow a read of the text they refer to).
class BusField : public lnx::textwrite::Ops {
 public:
  explicit BusField(const Ref& r)
      : r_(r),
        unit_(lnx::knownUnit(r).value_or(lnx::rowFor(r).offsets)),
        unitKnown_(lnx::knownUnit(r).has_value()),
        insertLength_(lnx::rowFor(r).insertLength),
        how_(lnx::rowFor(r).selection) {}
  lnx::rows::OffsetUnit unit() const { return unit_; }

  // The text, and with it the field's offset unit until the text tells it
  // (atspi/toolkit_rows.h, measuredUnit): the toolkit's row is only a hint. A
  // first read whose count fits no unit fails, so nothing is written.
  AXError readText(std::string* out) override {
    if (unitKnown_) {
      if (AXError s = ::readText(r_, out)) return s;
    } else {
      // Until the unit is known the count comes in the same batch as the
      // text: no round trip of its own, and of the same moment.
      int64_t count = 0;
      if (AXError s = lnx::textWithCount(r_, out, &count)) return s;
      if (lnx::rows::beyondBmp(*out)) {
        if (auto unit = lnx::rows::measuredUnit(*out, count, unit_)) {
          unit_ = *unit, unitKnown_ = true;
          lnx::noteUnit(r_, *unit);
        } else if (!readOnce_) {
          return kAXErrorCannotComplete;
        }
      }
    }
    readOnce_ = true;
    text_ = *out;
    return kAXErrorSuccess;
  }
  AXError readRange(lnx::textwrite::Span span, std::string* out) override {
    return atspi::getText(r_, clampInt(toToolkit(span.start)), clampInt(toToolkit(span.end)), out);
  }
  // The selection, or the caret as an empty span (no caret reads as 0).
  AXError readSelection(lnx::textwrite::Span* out) override {
    int64_t start = 0, end = 0;
    std::string text = text_;
    if (AXError st = lnx::selectionRange(r_, &text, &start, &end)) return st;
    *out = {fromToolkit(std::max<int64_t>(start, 0)), fromToolkit(std::max<int64_t>(end, 0))};
    return kAXErrorSuccess;
  }
  AXError insert(int64_t at, const std::string& text) override {
    lnx::selectionWasSet(r_, std::nullopt);
    bePatient(text.size());
    // UTF-8 bytes (GTK, LibreOffice) or UTF-16 units (Qt), by the row:
    // this count does not follow the offsets' unit.
    int64_t length = lnx::rows::insertLengthOf(text, insertLength_);
    size_t from = noticesSoFar();
    atspi::Done d = atspi::insertText(r_, clampInt(toToolkit(at)), text, clampInt(length));
    insertion_ = {clampInt(toToolkit(at)), clampInt(length), from, d.keptBefore, text};
    return answer(d);
  }
  AXError remove(lnx::textwrite::Span s) override {
    lnx::selectionWasSet(r_, std::nullopt);
    bePatient(0);
    int32_t from = clampInt(toToolkit(s.start)), to = clampInt(toToolkit(s.end));
    removal_ = {from, to - from, noticesSoFar(), 0, SIZE_MAX};
    atspi::Done d = atspi::deleteText(r_, from, to);
    removal_.replyAt = d.keptBefore;
    return answer(d);
  }
  // The toolkit's text-changed notices of this object only, asked for from
  // the registry for this application only (an AT-SPI2 application sends
  // them while someone listens; GTK 4 always does). They end with the run.
  void watch() override {
    if (!watching_) watching_ = atspi::listenTextChanged(r_);
  }
  std::optional<std::string> removedText() override {
    if (!watching_) return std::nullopt;
    // Notices come before the reply of the call that made them; the last
    // delete before the reply that covers our range is ours (Qt tells every
    // change as the whole old text deleted and the new one inserted). A
    // toolkit that sends them after its reply is given a moment.
    const std::vector<lnx::bus::Message>& seen = atspi::keptNotices();
    std::optional<std::string> ours;
    for (size_t i = removal_.from; i < std::min(removal_.replyAt, seen.size()); ++i)
      if (auto t = covered(noticeOf(seen[i]), removal_.at, removal_.length)) {
        ours = t;
        removal_.notice = i;
      }
    if (ours) return ours;
    const std::vector<lnx::bus::Message>& later = atspi::keptNotices(kLateNoticeMs);
    for (size_t i = removal_.replyAt; i < later.size(); ++i)
      if (auto t = covered(noticeOf(later[i]), removal_.at, removal_.length)) {
        removal_.notice = i;
        return t;
      }
    return std::nullopt;
  }
  // What our last insert put in, from its notices: an insert notice of
  // our text, or (Qt) the whole old text deleted and the new one inserted,
  // whose difference ends with our text, after any padding.
  std::optional<std::pair<int64_t, std::string>> inserted() override {
    if (!watching_) return std::nullopt;
    const std::vector<lnx::bus::Message>& seen = atspi::keptNotices();
    std::optional<Notice> removed;
    std::optional<std::pair<int64_t, std::string>> found;
    for (size_t i = insertion_.from; i < std::min(insertion_.replyAt, seen.size()); ++i) {
      std::optional<Notice> n = noticeOf(seen[i]);
      if (!n) continue;
      if (n->deletion) {
        removed = n;
        continue;
      }
      if (n->text == insertion_.text) {
        found = {fromToolkit(n->at), n->text};
      } else if (removed && removed->at == 0 && n->at == 0) {
        auto [at, added] = difference(removed->text, n->text);
        if (added.size() >= insertion_.text.size() &&
            added.compare(added.size() - insertion_.text.size(), std::string::npos, insertion_.text) == 0)
          found = {at, added};
      }
      removed.reset();
    }
    return found;
  }
  // Follows our insertion through the changes others made after it.
  bool othersTookInsertion() override {
    if (!watching_) return false;
    const std::vector<lnx::bus::Message>& seen = atspi::keptNotices();
    int64_t at = insertion_.at, end = insertion_.at + insertion_.length;
    size_t last = std::min({removal_.notice, removal_.replyAt, seen.size()});
    for (size_t i = insertion_.replyAt; i < last; ++i) {
      std::optional<Notice> n = noticeOf(seen[i]);
      if (!n) continue;
      int64_t nEnd = n->at + n->length;
      if (n->deletion) {
        if (nEnd <= at) {
          at -= n->length, end -= n->length;
        } else if (n->at < end) {
          return true;  // taken, or cut into
        }
      } else if (n->at <= at) {
        at += n->length, end += n->length;
      } else if (n->at < end) {
        return true;  // split: no longer ours to find
      }
    }
    return false;
  }
  AXError setCaret(int64_t at) override {
    lnx::selectionWasSet(r_, std::nullopt);
    return answer(atspi::setCaretOffset(r_, clampInt(toToolkit(at))));
  }
  // GTK (entry and text view) replaces a selection only when there is one,
  // and adds one only when there is none: the one that fits, then the other.
  AXError setSelection(lnx::textwrite::Span s) override {
    lnx::selectionWasSet(r_, std::nullopt);
    lnx::rows::TextRange want{toToolkit(s.start), toToolkit(s.end)};
    // A selection whose answer will not tell it (Chromium) is made from the
    // caret at its end, so that the read-back sees the call take effect
    // (the collapsed caret, then a selection again) and can take the answer
    // for this selection (lnx::selectionRange).
    bool untold = !lnx::rows::selectionOf(text_, lnx::rows::replyFor(text_, want, how_), how_);
    if (untold && !collapseTo(want.end)) return kAXErrorCannotComplete;
    int32_t n = 0;
    if (AXError st = atspi::nSelections(r_, &n)) return st;
    // Waited for only briefly: GTK 4.8 applies AddSelection and SetSelection
    // but never replies to them, so the caller reads the selection back
    // instead of waiting out the call timeout (a timed-out call answers
    // kAXErrorCannotComplete).
    AXError st = kAXErrorFailure;
    if (n > 0) st = answer(atspi::setSelection(r_, 0, clampInt(want.start), clampInt(want.end), kSelectionReplyMs));
    if (st == kAXErrorFailure)
      st = answer(atspi::addSelection(r_, clampInt(want.start), clampInt(want.end), kSelectionReplyMs));
    if (!st && untold) lnx::selectionWasSet(r_, want);
    return st;
  }
  uint64_t nanos() override { return monotonicNanos(); }
  void pause(uint32_t micros) override { sleepMicros(micros); }

 private:
  // From the first change on, the write must see the field again, however
  // long the application takes over it (app_snapshot.h).
  void bePatient(size_t adding) {
    if (!patience_) patience_.emplace(r_.bus, text_.size() + adding);
  }
  bool utf16() const { return unit_ == lnx::rows::OffsetUnit::utf16; }
  // Puts the caret at `at` and waits until the field answers exactly that.
  bool collapseTo(int64_t at) {
    if (answer(atspi::setCaretOffset(r_, clampInt(at)))) return false;
    return !waitLanded([&](bool* done) {
      lnx::rows::SelectionReply reply;
      std::string text = text_;
      AXError st = lnx::selectionReply(r_, &reply, &text);
      *done = !st && reply.count == 0 && reply.caret == at;
      return st;
    });
  }
  int64_t fromToolkit(int64_t at) const {
    return utf16() ? lnx::rows::offsetOfUtf16(text_, at, lnx::rows::OffsetUnit::codePoints) : at;
  }
  int64_t toToolkit(int64_t at) const {
    return utf16() ? lnx::rows::utf16OfOffset(text_, at, lnx::rows::OffsetUnit::codePoints) : at;
  }
  static constexpr int kSelectionReplyMs = 400;
  size_t noticesSoFar() const { return watching_ ? atspi::keptSoFar() : 0; }
  // A TextChanged notice of this object, in the toolkit's offsets (a length
  // of -1, GTK 4's for the whole text, made the text's).
  struct Notice {
    bool deletion = false;
    int64_t at = 0, length = 0;
    std::string text;
  };
  std::optional<Notice> noticeOf(const lnx::bus::Message& m) const {
    std::optional<atspi::TextChange> c = atspi::textChangeOf(m, r_);
    if (!c) return std::nullopt;
    Notice n{c->deletion, c->at, c->length, std::move(c->text)};
    if (n.length < 0) n.length = units(n.text);
    return n;
  }
  // What a delete notice says was at [at, at + length), when it covers that.
  std::optional<std::string> covered(const std::optional<Notice>& n, int64_t at, int64_t length) const {
    if (!n || !n->deletion || n->at > at || n->at + n->length < at + length) return std::nullopt;
    if (units(n->text) != n->length) return std::nullopt;  // a notice without the text
    size_t from = byteOfUnit(n->text, at - n->at), to = byteOfUnit(n->text, at - n->at + length);
    return n->text.substr(from, to - from);
  }
  // Where `b` differs from `a`, as one inserted run: its code point offset
  // and its text (the common head and tail of the two set apart).
  static std::pair<int64_t, std::string> difference(const std::string& a, const std::string& b) {
    size_t head = 0, tail = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    while (head > 0 && (static_cast<unsigned char>(b[head]) & 0xC0) == 0x80) --head;  // on a character's start
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
      ++tail;
    while (tail > 0 && (static_cast<unsigned char>(b[b.size() - tail]) & 0xC0) == 0x80) --tail;
    if (head + tail != a.size()) return {0, std::string()};  // not one insertion
    return {lnx::textwrite::codePoints(b.substr(0, head)), b.substr(head, b.size() - head - tail)};
  }
  int64_t units(const std::string& text) const {
    return utf16() ? lnx::rows::utf16OfOffset(text, INT64_MAX, lnx::rows::OffsetUnit::codePoints)
                   : lnx::textwrite::codePoints(text);
  }
  size_t byteOfUnit(const std::string& text, int64_t unit) const {
    int64_t cp = utf16() ? lnx::rows::offsetOfUtf16(text, unit, lnx::rows::OffsetUnit::codePoints) : unit;
    return lnx::textwrite::byteOfCodePoint(text, cp);
  }
  static constexpr int kLateNoticeMs = 30;
  struct Removal {
    int64_t at = 0, length = 0;
    size_t from = 0, replyAt = 0;  // kept notices before the call, and before its reply
    size_t notice = SIZE_MAX;      // the one that is ours
  };
  Ref r_;
  lnx::rows::OffsetUnit unit_;
  bool unitKnown_ = false;
  bool readOnce_ = false;
  lnx::rows::InsertLength insertLength_;
  lnx::rows::SelectionAnswer how_;
  std::string text_;
  struct Insertion {
    int64_t at = 0, length = 0;
    size_t from = 0, replyAt = 0;  // kept notices before the call, and before its reply
    std::string text;
  };
  bool watching_ = false;
  std::optional<lnx::WritePatience> patience_;
  Insertion insertion_;
  Removal removal_;
};

// A range of UTF-16 units, clamped to the text as the native platform does;
// it lands only when the field then reads exactly that range.
AXError setSelectedRange(const AXUIElementRef& element, const Ref& acc, const CFTypeRef& value) {
  CFRange range;
  if (!AXValueGetValue(value, kAXValueCFRangeType, &range)) return kAXErrorIllegalArgument;
  element->seen.reset();
  BusField field(acc);
  std::string text;
  if (AXError s = field.readText(&text)) return s;
  lnx::rows::OffsetUnit unit = field.unit();
  int64_t units = lnx::utf16OfOffset(text, INT64_MAX, unit);
  // The toolkits clamp a range outside the text (GTK 3 and Qt select from 0
  // for -1): refused before anything is touched, as a native field refuses it.
  if (range.location < 0 || range.length < 0 || range.location > units || range.length > units - range.location)
    return kAXErrorIllegalArgument;
  int64_t loc = range.location, len = range.length;
  // In the toolkit's offsets, then in code points of the text for text_write.
  int64_t from = lnx::offsetOfUtf16(text, loc, unit), to = lnx::offsetOfUtf16(text, loc + len, unit);
  if (unit == lnx::rows::OffsetUnit::utf16) {
    from = lnx::rows::offsetOfUtf16(text, from, lnx::rows::OffsetUnit::codePoints);
    to = lnx::rows::offsetOfUtf16(text, to, lnx::rows::OffsetUnit::codePoints);
  }
  lnx::textwrite::Span was;
  bool wasRead = !field.readSelection(&was);
  AXError s = lnx::textwrite::selectRange(field, {from, to});
  // A range that did not land leaves the user's selection as it was.
  if (s && wasRead && !(was == lnx::textwrite::Span{from, to})) {
    if (was.start == was.end)
      field.setCaret(was.start);
    else
      field.setSelection(was);
  }
  return s;
}

// Replaces the selection the caller last read through this handle (or the
// live one), in the text it read, and leaves the caret after the new text
// (atspi/text_write.h).
AXError setSelectedText(const AXUIElementRef& element, const Ref& acc, const CFTypeRef& value) {
  if (!value || value->kind != CFKind::string) return kAXErrorIllegalArgument;
  // A D-Bus string ends at a NUL: refused before anything is touched.
  if (value->string.find('\0') != std::string::npos) return kAXErrorIllegalArgument;
  if (!hasInterface(acc, lnx::kIfaceText) || !hasInterface(acc, lnx::kIfaceEditableText))
    return kAXErrorAttributeUnsupported;
  std::optional<lnx::textwrite::Seen> seen = std::exchange(element->seen, std::nullopt);
  BusField field(acc);
  return lnx::textwrite::replaceSelection(field, seen, value->string).status;
}

AXError setValue(const AXUIElementRef& element, const Ref& acc, const CFTypeRef& value) {
  if (!value || value->kind != CFKind::string) return kAXErrorIllegalArgument;
  // A D-Bus string ends at a NUL: the text would arrive cut.
  if (value->string.find('\0') != std::string::npos) return kAXErrorIllegalArgument;
  element->seen.reset();
  if (!hasInterface(acc, lnx::kIfaceText) || !hasInterface(acc, lnx::kIfaceEditableText))
    return kAXErrorAttributeUnsupported;
  atspi::Done d = atspi::setTextContents(acc, value->string);
  AXError s = d.status;
  if (!s && !d.done) return kAXErrorCannotComplete;
  // A call that timed out may still land (a large text): the read-back decides.
  if (s && s != kAXErrorCannotComplete) return s;
  std::string wanted = lnx::visibleText(value->string);
  return waitLanded([&](bool* landed) {
    std::string now;
    AXError rs = readText(acc, &now);
    *landed = !rs && lnx::visibleText(now) == wanted;
    return rs;
  }, lnx::textwrite::landingWaitNanos(value->string.size()));  // a large text takes seconds to lay out
}

AXError setFocused(const Ref& acc, const CFTypeRef& value) {
  if (!value || value->kind != CFKind::boolean) return kAXErrorIllegalArgument;
  // AT-SPI2 can give focus but has no call that takes it away.
  if (!value->boolean) return kAXErrorIllegalArgument;
  atspi::Done d = atspi::grabFocus(acc);
  if (d.status) return d.status;
  if (!d.done) return kAXErrorCannotComplete;
  return waitLanded([&](bool* done) {
    States st(acc);
    if (st.gone()) return st.goneStatus();
    *done = st.has(lnx::kStateFocused);
    return kAXErrorSuccess;
  });
}

// The index of the element's press action, or -1. The names come from
// GetName, one batch for all actions: GetActions gives localized names.
AXError pressIndex(const Ref& acc, int32_t* out) {
  *out = -1;
  // Asked of the interfaces first: a property of an interface an object
  // lacks answers a plain failure in GTK, not "no such interface".
  if (AXError is = lnx::need(acc, lnx::kInterfaces)) return is;
  if (!(lnx::node(acc).interfaces & lnx::kIfaceAction)) return kAXErrorActionUnsupported;
  int32_t n = 0;
  AXError s = atspi::nActions(acc, &n);
  if (s == kAXErrorAttributeUnsupported) return kAXErrorActionUnsupported;
  if (s) return s;
  std::vector<std::string> names;
  if (AXError rs = atspi::actionNames(acc, std::min(n, 64), &names)) return rs;
  // The names that press, preferred first: the toolkit's row (Qt's are
  // capitalised, Chromium names the default action by what it does).
  const char* const* press = lnx::rowFor(acc).pressActions;
  size_t best = SIZE_MAX;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    for (size_t k = 0; press[k] && k < best; ++k)
      if (name == press[k]) {
        best = k;
        *out = static_cast<int32_t>(i);
      }
  }
  return kAXErrorSuccess;
}

AXError setAttribute(const AXUIElementRef& element, const Ref& acc, const std::string& attribute,
                     const CFTypeRef& value) {
  // AXManualAccessibility asks a browser to build its tree; on this desktop
  // the accessibility bus's IsEnabled does that for every application, so
  // there is nothing to set.
  if (acc.empty()) return kAXErrorAttributeUnsupported;
  if (attribute == "AXSelectedTextRange") return setSelectedRange(element, acc, value);
  if (attribute == "AXSelectedText") return setSelectedText(element, acc, value);
  if (attribute == "AXValue") {
    if (AXError s = lnx::need(acc, lnx::kRole)) return s;
    uint32_t role = lnx::node(acc).role;
    if (!lnx::isTextRole(role) && role != lnx::kComboBox) return kAXErrorAttributeUnsupported;
    return setValue(element, acc, value);
  }
  if (attribute == "AXFocused") return setFocused(acc, value);
  return kAXErrorAttributeUnsupported;
}

bool settableNow(const Ref& acc, const States& st, const std::string& attribute) {
  if (attribute == "AXSelectedTextRange") return hasInterface(acc, lnx::kIfaceText);
  if (attribute == "AXValue" || attribute == "AXSelectedText")
    // Every Firefox accessible has the EditableText interface, so the
    // EDITABLE state is what tells a field; and Firefox's calls never land.
    return st.has(lnx::kStateEditable) && hasInterface(acc, lnx::kIfaceEditableText) &&
           hasInterface(acc, lnx::kIfaceText) && editableTextLands(acc);
  if (attribute == "AXFocused") return st.has(lnx::kStateFocusable) && hasInterface(acc, lnx::kIfaceComponent);
  return false;
}

// Whether, after a press whose reply did not come, the application shows a
// window that was not among `before` (its windows as the run last read
// them) and the pressed item's menu is closed: an action that opened a modal
// dialog (Qt's QMessageBox::exec in a menu item's slot) holds its reply until
// the dialog closes, while the application answers every other call from
// the dialog's loop, at once. Read live, within a quarter of a second: an
// application that answers nothing (stopped, hung) stays unanswered and
// costs little more than the press's own timeout.
bool opensWindow(const Ref& acc, const std::vector<Ref>& before) {
  Ref app{acc.bus, lnx::kRootPath};
  lnx::forgetMutable();
  double timeout = lnx::callTimeout();
  lnx::setCallTimeout(std::min(timeout, 0.25));
  struct Restore {
    double seconds;
    ~Restore() { lnx::setCallTimeout(seconds); }
  } restore{timeout};
  if (lnx::fetchEach({{app, lnx::kChildren}, {acc, lnx::kStates}})) return false;
  if (lnx::node(acc).has(lnx::kStateShowing)) return false;  // its menu is still open
  std::vector<Ref> kids = lnx::node(app).children;
  if (lnx::fetch(kids, lnx::kRole | lnx::kStates)) return false;
  for (const Ref& k : kids) {
    const lnx::Node& n = lnx::node(k);
    if (std::find(before.begin(), before.end(), k) == before.end() && (n.have & lnx::kRole) &&
        lnx::isWindowRole(n.role) && (n.have & lnx::kStates) && n.has(lnx::kStateShowing))
      return true;
  }
  return false;
}

AXError press(const Ref& acc) {
  {
    // A disabled element has no usable action, whatever the toolkit lists.
    States st(acc);
    if (st.gone()) return st.goneStatus();
    if (!st.has(lnx::kStateSensitive) && !st.has(lnx::kStateEnabled)) return kAXErrorActionUnsupported;
  }
  int32_t index = -1;
  AXError s = pressIndex(acc, &index);
  if (!s && index < 0) s = kAXErrorActionUnsupported;
  if (s) return s;
  // GTK runs a menu item's action without opening its menu.
  // A reply that timed out comes back as -25204: the press may still happen.
  // The windows before, where the run has read them (barlister's press
  // found its menu bar among them): no call of its own.
  const lnx::Node& root = lnx::node(Ref{acc.bus, lnx::kRootPath});
  std::optional<std::vector<Ref>> before;
  if (root.have & lnx::kChildren) before = root.children;
  atspi::Done d = atspi::doAction(acc, index);
  if (d.status == kAXErrorCannotComplete && before && opensWindow(acc, *before)) return kAXErrorSuccess;
  if (d.status == kAXErrorAttributeUnsupported) return kAXErrorActionUnsupported;
  if (!d.status && !d.done) return kAXErrorActionUnsupported;
  return d.status;
}

}  // namespace

AXError AXUIElementSetAttributeValue(const AXUIElementRef& element, const std::string& attribute,
                                     const CFTypeRef& value) {
  Ref acc;
  if (AXError s = nodeOf(element, &acc)) return s;
  uint64_t startedAt = monotonicNanos();
  AXError s = setAttribute(element, acc, attribute, value);
  lnx::forgetMutable();  // what the write changed is read live from now on
  return s == kAXErrorAttributeUnsupported ? refusal(s, startedAt) : s;
}

AXError AXUIElementIsAttributeSettable(const AXUIElementRef& element, const std::string& attribute,
                                       bool* settable) {
  Ref acc;
  if (AXError s = nodeOf(element, &acc)) return s;
  bool answer = false;
  if (!acc.empty()) {
    uint64_t startedAt = monotonicNanos();
    States st(acc);
    if (st.gone()) return refusal(st.goneStatus(), startedAt);
    answer = settableNow(acc, st, attribute);
    if (!answer && refusal(kAXErrorSuccess, startedAt) == kAXErrorCannotComplete) return kAXErrorCannotComplete;
  }
  if (settable) *settable = answer;
  return kAXErrorSuccess;
}

AXError AXUIElementPerformAction(const AXUIElementRef& element, const std::string& action) {
  Ref acc;
  if (AXError s = nodeOf(element, &acc)) return s;
  if (acc.empty() || action != "AXPress") return kAXErrorActionUnsupported;
  uint64_t startedAt = monotonicNanos();
  AXError s = press(acc);
  lnx::forgetMutable();
  return s == kAXErrorActionUnsupported || s == kAXErrorInvalidUIElement ? refusal(s, startedAt) : s;
}
