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

#include "linux.h"
#include "text_write.h"

using Kind = AXElementImpl::Kind;
using lnx::Ref;
namespace bus = lnx::bus;

namespace {

// How long a write may take to show in a read-back. GTK applies writes
// before it answers; Firefox within about 50-300 ms here.
constexpr uint64_t kLandingWaitNanos = 400'000'000;
constexpr uint32_t kPollMicros = 15'000;

// The AT-SPI2 action names that mean a press, in the order preferred when
// an element has more than one of them.

// Live calls, one at a time: a write's steps depend on each other.
AXError boolCall(const bus::Message& m, bool* out) {
  bus::Reply rep = lnx::call(m);
  if (AXError s = lnx::statusOf(rep.outcome)) return s;
  bus::Reader rd(rep.message);
  bool b = rd.boolean();
  if (!rd.ok()) return kAXErrorFailure;
  if (out) *out = b;
  return kAXErrorSuccess;
}

AXError intCall(const bus::Message& m, bool isProperty, int32_t* out) {
  bus::Reply rep = lnx::call(m);
  if (AXError s = lnx::statusOf(rep.outcome)) return s;
  bus::Reader rd(rep.message);
  int32_t v = isProperty ? rd.enter(DBUS_TYPE_VARIANT).i32() : rd.i32();
  if (!rd.ok()) return kAXErrorFailure;
  *out = v;
  return kAXErrorSuccess;
}

bus::Message textCall(const Ref& r, const char* member) { return lnx::method(r, "org.a11y.atspi.Text", member); }
bus::Message editCall(const Ref& r, const char* member) {
  return lnx::method(r, "org.a11y.atspi.EditableText", member);
}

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
  if (!lnx::connected()) return kAXErrorAPIDisabled;
  *out = e->kind == Kind::node ? e->acc : Ref{};
  return kAXErrorSuccess;
}

// The state set, read live (a write needs it as it is now).
struct States {
  AXError status = kAXErrorSuccess;
  uint64_t bits = 0;
  explicit States(const Ref& r) {
    bus::Reply rep = lnx::call(lnx::method(r, "org.a11y.atspi.Accessible", "GetState"));
    status = lnx::statusOf(rep.outcome);
    if (status) return;
    bus::Reader rd(rep.message);
    bus::Reader words = rd.enter(DBUS_TYPE_ARRAY);
    uint64_t low = words.atEnd() ? 0 : words.u32();
    uint64_t high = words.atEnd() ? 0 : words.u32();
    bits = low | (high << 32);
    if (!rd.ok()) status = kAXErrorFailure;
  }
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

// Firefox (toolkit "Gecko") answers every EditableText call with success and
// changes nothing; its selection calls do work.
bool editableTextLands(const Ref& r) {
  bus::Reply rep = lnx::call(lnx::property(Ref{r.bus, lnx::kRootPath}, "org.a11y.atspi.Application", "ToolkitName"));
  if (rep.outcome != bus::Outcome::ok) return true;
  bus::Reader rd(rep.message);
  std::string toolkit = rd.enter(DBUS_TYPE_VARIANT).str();
  return !rd.ok() || toolkit != "Gecko";
}

// ---- text as AT-SPI2 gives it: code points (Firefox pads non-BMP ones)

AXError readText(const Ref& r, std::string* out) {
  int32_t end = -1;
  // GTK 4's entries answer "" to an end of -1: ask with the length.
  if (!lnx::rowFor(r).wholeTextByMinusOne)
    if (AXError s = intCall(lnx::property(r, "org.a11y.atspi.Text", "CharacterCount"), true, &end)) return s;
  bus::Message m = textCall(r, "GetText");
  m.i32(0).i32(end);
  bus::Reply rep = lnx::call(m);
  if (AXError s = lnx::statusOf(rep.outcome)) return s;
  bus::Reader rd(rep.message);
  *out = rd.str();
  return rd.ok() ? kAXErrorSuccess : kAXErrorFailure;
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
      : r_(r), unit_(lnx::rowFor(r).offsets), how_(lnx::rowFor(r).selection) {}
  // The text the first offsets refer to, where no read comes before them.
  void know(std::string text) { text_ = std::move(text); }

  AXError readText(std::string* out) override {
    AXError s = ::readText(r_, out);
    if (!s) text_ = *out;
    return s;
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
    bus::Message m = editCall(r_, "InsertText");
    // The length in UTF-8 bytes (GTK), in UTF-16 units where offsets are (Qt).
    int64_t length = utf16() ? lnx::rows::utf16OfOffset(text, INT64_MAX, lnx::rows::OffsetUnit::codePoints)
                             : static_cast<int64_t>(text.size());
    m.i32(clampInt(toToolkit(at))).str(text).i32(clampInt(length));
    return send(m);
  }
  AXError remove(lnx::textwrite::Span s) override {
    lnx::selectionWasSet(r_, std::nullopt);
    bus::Message m = editCall(r_, "DeleteText");
    m.i32(clampInt(toToolkit(s.start))).i32(clampInt(toToolkit(s.end)));
    return send(m);
  }
  AXError setCaret(int64_t at) override {
    lnx::selectionWasSet(r_, std::nullopt);
    bus::Message m = textCall(r_, "SetCaretOffset");
    m.i32(clampInt(toToolkit(at)));
    return send(m);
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
    if (AXError st = intCall(textCall(r_, "GetNSelections"), false, &n)) return st;
    AXError st = kAXErrorFailure;
    if (n > 0) {
      bus::Message m = textCall(r_, "SetSelection");
      m.i32(0).i32(clampInt(want.start)).i32(clampInt(want.end));
      st = send(m);
    }
    if (st == kAXErrorFailure) {
      bus::Message m = textCall(r_, "AddSelection");
      m.i32(clampInt(want.start)).i32(clampInt(want.end));
      st = send(m);
    }
    if (!st && untold) lnx::selectionWasSet(r_, want);
    return st;
  }
  uint64_t nanos() override { return monotonicNanos(); }
  void pause(uint32_t micros) override { sleepMicros(micros); }

 private:
  bool utf16() const { return unit_ == lnx::rows::OffsetUnit::utf16; }
  // Puts the caret at `at` and waits until the field answers exactly that.
  bool collapseTo(int64_t at) {
    bus::Message m = textCall(r_, "SetCaretOffset");
    m.i32(clampInt(at));
    if (send(m)) return false;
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
  // A call the toolkit answered "false" is kAXErrorFailure; a message that
  // cannot be built (text that is not UTF-8) is refused before it is sent.
  static AXError send(const bus::Message& m) {
    if (!m) return kAXErrorIllegalArgument;
    bool done = false;
    if (AXError s = boolCall(m, &done)) return s;
    return done ? kAXErrorSuccess : kAXErrorFailure;
  }
  Ref r_;
  lnx::rows::OffsetUnit unit_;
  lnx::rows::SelectionAnswer how_;
  std::string text_;
};

// A range of UTF-16 units, clamped to the text as the native platform does;
// it lands only when the field then reads exactly that range.
AXError setSelectedRange(const Ref& acc, const CFTypeRef& value) {
  CFRange range;
  if (!AXValueGetValue(value, kAXValueCFRangeType, &range)) return kAXErrorIllegalArgument;
  lnx::textwrite::forget(lnx::textKey(acc));
  std::string text;
  if (AXError s = readText(acc, &text)) return s;
  lnx::rows::OffsetUnit unit = lnx::rowFor(acc).offsets;
  int64_t units = lnx::utf16OfOffset(text, INT64_MAX, unit);
  int64_t loc = std::clamp<int64_t>(range.location, 0, units);
  int64_t len = std::clamp<int64_t>(range.length, 0, units - loc);
  BusField field(acc);
  field.know(text);
  // In the toolkit's offsets, then in code points of the text for text_write.
  int64_t from = lnx::offsetOfUtf16(text, loc, unit), to = lnx::offsetOfUtf16(text, loc + len, unit);
  if (unit == lnx::rows::OffsetUnit::utf16) {
    from = lnx::rows::offsetOfUtf16(text, from, lnx::rows::OffsetUnit::codePoints);
    to = lnx::rows::offsetOfUtf16(text, to, lnx::rows::OffsetUnit::codePoints);
  }
  return lnx::textwrite::selectRange(field, {from, to});
}

// Replaces the selection the caller last read (or the live one), in the
// text it read, and leaves the caret after the new text (text_write.h).
AXError setSelectedText(const Ref& acc, const CFTypeRef& value) {
  if (!value || value->kind != CFKind::string) return kAXErrorIllegalArgument;
  // A D-Bus string ends at a NUL: refused before anything is touched.
  if (value->string.find('\0') != std::string::npos) return kAXErrorIllegalArgument;
  if (!hasInterface(acc, lnx::kIfaceText) || !hasInterface(acc, lnx::kIfaceEditableText))
    return kAXErrorAttributeUnsupported;
  std::string key = lnx::textKey(acc);
  auto seen = lnx::textwrite::recalled(key);
  lnx::textwrite::forget(key);
  BusField field(acc);
  return lnx::textwrite::replaceSelection(field, seen, value->string).status;
}

AXError setValue(const Ref& acc, const CFTypeRef& value) {
  if (!value || value->kind != CFKind::string) return kAXErrorIllegalArgument;
  // A D-Bus string ends at a NUL: the text would arrive cut.
  if (value->string.find('\0') != std::string::npos) return kAXErrorIllegalArgument;
  lnx::textwrite::forget(lnx::textKey(acc));
  if (!hasInterface(acc, lnx::kIfaceText) || !hasInterface(acc, lnx::kIfaceEditableText))
    return kAXErrorAttributeUnsupported;
  bus::Message m = editCall(acc, "SetTextContents");
  m.str(value->string);
  if (!m) return kAXErrorIllegalArgument;
  bool done = false;
  AXError s = boolCall(m, &done);
  if (!s && !done) return kAXErrorCannotComplete;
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
  bool accepted = false;
  if (AXError s = boolCall(lnx::method(acc, "org.a11y.atspi.Component", "GrabFocus"), &accepted)) return s;
  if (!accepted) return kAXErrorCannotComplete;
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
  AXError s = intCall(lnx::property(acc, "org.a11y.atspi.Action", "NActions"), true, &n);
  if (s == kAXErrorAttributeUnsupported) return kAXErrorActionUnsupported;
  if (s) return s;
  std::vector<bus::Message> names;
  for (int32_t i = 0; i < std::min(n, 64); ++i) {
    bus::Message m = lnx::method(acc, "org.a11y.atspi.Action", "GetName");
    m.i32(i);
    names.push_back(m);
  }
  auto got = lnx::calls(names);
  // The names that press, preferred first: the toolkit's row (Qt's are
  // capitalised, Chromium names the default action by what it does).
  const char* const* press = lnx::rowFor(acc).pressActions;
  size_t best = SIZE_MAX;
  for (size_t i = 0; i < got.size(); ++i) {
    if (AXError rs = lnx::statusOf(got[i].outcome)) return rs;
    bus::Reader rd(got[i].message);
    std::string name = rd.str();
    if (!rd.ok()) return kAXErrorFailure;
    for (size_t k = 0; press[k] && k < best; ++k)
      if (name == press[k]) {
        best = k;
        *out = static_cast<int32_t>(i);
      }
  }
  return kAXErrorSuccess;
}

AXError setAttribute(const Ref& acc, const std::string& attribute, const CFTypeRef& value) {
  // AXManualAccessibility asks a browser to build its tree; on this desktop
  // the accessibility bus's IsEnabled does that for every application, so
  // there is nothing to set.
  if (acc.empty()) return kAXErrorAttributeUnsupported;
  if (attribute == "AXSelectedTextRange") return setSelectedRange(acc, value);
  if (attribute == "AXSelectedText") return setSelectedText(acc, value);
  if (attribute == "AXValue") {
    if (AXError s = lnx::need(acc, lnx::kRole)) return s;
    uint32_t role = lnx::node(acc).role;
    if (!lnx::isTextRole(role) && role != lnx::kComboBox) return kAXErrorAttributeUnsupported;
    return setValue(acc, value);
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
  bus::Message m = lnx::method(acc, "org.a11y.atspi.Action", "DoAction");
  m.i32(index);
  bool done = false;
  // A reply that timed out comes back as -25204: the press may still happen.
  s = boolCall(m, &done);
  if (s == kAXErrorAttributeUnsupported) return kAXErrorActionUnsupported;
  if (!s && !done) s = kAXErrorActionUnsupported;
  return s;
}

}  // namespace

AXError AXUIElementSetAttributeValue(const AXUIElementRef& element, const std::string& attribute,
                                     const CFTypeRef& value) {
  Ref acc;
  if (AXError s = nodeOf(element, &acc)) return s;
  uint64_t startedAt = monotonicNanos();
  AXError s = setAttribute(acc, attribute, value);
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
