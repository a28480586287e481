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

namespace {

// How long a write may take to show in a read-back. GTK applies writes
// before it answers; Firefox within about 50-300 ms here.
constexpr uint64_t kLandingWaitNanos = 400'000'000;
constexpr uint32_t kPollMicros = 15'000;

// The AT-SPI2 action names that mean a press, in the order preferred when
// an element has more than one of them.
constexpr std::array<const char*, 4> kPressActions = {"click", "press", "activate", "toggle"};

std::string takeString(gchar* s) {
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

// The library reports some failures as a missing answer without an error
// (interfaces, state sets). A refusal that took the whole call timeout is an
// application that did not answer, not an element without the means.
AXError refusal(AXError status, uint64_t startedAt) {
  double took = static_cast<double>(monotonicNanos() - startedAt) / 1e9;
  return took >= 0.9 * lnx::callTimeout() ? kAXErrorCannotComplete : status;
}

// Only elements that stand for an accessible of their own take writes; the
// application, the system-wide element and the menu and system-menu elements
// this backend adds have nothing to write to.
AXError nodeOf(const AXUIElementRef& e, AtspiAccessible** out) {
  if (!e) return kAXErrorIllegalArgument;
  if (!lnx::connected()) return kAXErrorAPIDisabled;
  *out = e->kind == Kind::node ? e->acc : nullptr;
  return kAXErrorSuccess;
}

struct States {
  AtspiStateSet* set = nullptr;
  explicit States(AtspiAccessible* acc) : set(atspi_accessible_get_state_set(acc)) {}
  States(const States&) = delete;
  States& operator=(const States&) = delete;
  ~States() {
    if (set) g_object_unref(set);
  }
  // The library gives an empty set (or DEFUNCT) for an object that has gone away.
  bool gone() const { return !set || atspi_state_set_contains(set, ATSPI_STATE_DEFUNCT); }
  bool has(AtspiStateType s) const { return set && atspi_state_set_contains(set, s); }
};

// Firefox (toolkit "Gecko") answers every EditableText call with success and
// changes nothing; its selection calls do work.
bool editableTextLands(AtspiAccessible* acc) {
  GError* err = nullptr;
  std::string toolkit = takeString(atspi_accessible_get_toolkit_name(acc, &err));
  if (err) g_error_free(err);
  return toolkit != "Gecko";
}

// ---- text as AT-SPI2 gives it: code points (Firefox pads non-BMP ones)

AXError readText(AtspiText* t, std::string* out) {
  GError* err = nullptr;
  *out = takeString(atspi_text_get_text(t, 0, -1, &err));
  return lnx::statusOf(err);
}

struct Span {
  int64_t start = 0, end = 0;  // code points
  bool operator==(const Span&) const = default;
};

// The selection, or the caret as an empty span.
AXError readSpan(AtspiText* t, Span* out) {
  GError* err = nullptr;
  gint n = atspi_text_get_n_selections(t, &err);
  if (err) return lnx::statusOf(err);
  if (n > 0) {
    AtspiRange* r = atspi_text_get_selection(t, 0, &err);
    if (err) return lnx::statusOf(err);
    if (!r) return kAXErrorNoValue;
    out->start = std::min(r->start_offset, r->end_offset);
    out->end = std::max(r->start_offset, r->end_offset);
    g_free(r);
    return kAXErrorSuccess;
  }
  gint caret = atspi_text_get_caret_offset(t, &err);
  if (err) return lnx::statusOf(err);
  out->start = out->end = std::max(caret, 0);
  return kAXErrorSuccess;
}

// Reads back until `landed` says the write shows, for at most kLandingWaitNanos.
// `landed` answers a status (a failed read ends the wait) and sets its flag.
template <typename Check>
AXError waitLanded(Check landed) {
  uint64_t deadline = monotonicNanos() + kLandingWaitNanos;
  for (;;) {
    bool done = false;
    if (AXError s = landed(&done)) return s;
    if (done) return kAXErrorSuccess;
    if (monotonicNanos() >= deadline) return kAXErrorCannotComplete;
    sleepMicros(kPollMicros);
  }
}

// ---- the writes

// The field as text_write sees it: the Text and EditableText interfaces of
// one accessible, offsets in code points.
class AtspiField : public lnx::textwrite::Ops {
 public:
  AtspiField(AtspiText* t, AtspiEditableText* e) : t_(t), e_(e) {}
  AXError readText(std::string* out) override { return ::readText(t_, out); }
  AXError readSelection(lnx::textwrite::Span* out) override {
    Span s;
    AXError st = readSpan(t_, &s);
    *out = {s.start, s.end};
    return st;
  }
  AXError insert(int64_t at, const std::string& text) override {
    // The length in UTF-8 bytes.
    return answer(e_ && atspi_editable_text_insert_text(e_, static_cast<gint>(at), text.c_str(),
                                                         static_cast<gint>(text.size()), &err_));
  }
  AXError remove(lnx::textwrite::Span s) override {
    return answer(e_ && atspi_editable_text_delete_text(e_, static_cast<gint>(s.start), static_cast<gint>(s.end), &err_));
  }
  AXError setCaret(int64_t at) override {
    return answer(atspi_text_set_caret_offset(t_, static_cast<gint>(at), &err_));
  }
  // GTK (entry and text view) replaces a selection only when there is one,
  // and adds one only when there is none: the one that fits, then the other.
  AXError setSelection(lnx::textwrite::Span s) override {
    gint n = atspi_text_get_n_selections(t_, &err_);
    bool accepted = false;
    if (!err_ && n > 0)
      accepted = atspi_text_set_selection(t_, 0, static_cast<gint>(s.start), static_cast<gint>(s.end), &err_);
    if (!err_ && !accepted)
      accepted = atspi_text_add_selection(t_, static_cast<gint>(s.start), static_cast<gint>(s.end), &err_);
    return answer(accepted);
  }
  uint64_t nanos() override { return monotonicNanos(); }
  void pause(uint32_t micros) override { sleepMicros(micros); }

 private:
  AXError answer(bool accepted) {
    if (err_) {
      AXError s = lnx::statusOf(err_);
      err_ = nullptr;
      return s;
    }
    return accepted ? kAXErrorSuccess : kAXErrorFailure;
  }
  AtspiText* t_;
  AtspiEditableText* e_;
  GError* err_ = nullptr;
};

// A range of UTF-16 units, clamped to the text as the native platform does;
// it lands only when the field then reads exactly that range.
AXError setSelectedRange(AtspiAccessible* acc, const CFTypeRef& value) {
  CFRange range;
  if (!AXValueGetValue(value, kAXValueCFRangeType, &range)) return kAXErrorIllegalArgument;
  AtspiText* t = atspi_accessible_get_text_iface(acc);
  if (!t) return kAXErrorAttributeUnsupported;
  lnx::textwrite::forget(acc);
  std::string text;
  AXError s = readText(t, &text);
  if (!s) {
    int64_t units = lnx::utf16OfOffset(text, INT64_MAX);
    int64_t loc = std::clamp<int64_t>(range.location, 0, units);
    int64_t len = std::clamp<int64_t>(range.length, 0, units - loc);
    AtspiField field(t, nullptr);
    s = lnx::textwrite::selectRange(field, {lnx::offsetOfUtf16(text, loc), lnx::offsetOfUtf16(text, loc + len)});
  }
  g_object_unref(t);
  return s;
}

// Replaces the selection the caller last read (or the live one), in the
// text it read, and leaves the caret after the new text (text_write.h).
AXError setSelectedText(AtspiAccessible* acc, const CFTypeRef& value) {
  if (!value || value->kind != CFKind::string) return kAXErrorIllegalArgument;
  if (value->string.find('\0') != std::string::npos) return kAXErrorIllegalArgument;
  AtspiText* t = atspi_accessible_get_text_iface(acc);
  if (!t) return kAXErrorAttributeUnsupported;
  AtspiEditableText* e = atspi_accessible_get_editable_text_iface(acc);
  if (!e) {
    g_object_unref(t);
    return kAXErrorAttributeUnsupported;
  }
  auto seen = lnx::textwrite::recalled(acc);
  lnx::textwrite::forget(acc);
  AtspiField field(t, e);
  AXError s = lnx::textwrite::replaceSelection(field, seen, value->string).status;
  g_object_unref(e);
  g_object_unref(t);
  return s;
}

AXError setValue(AtspiAccessible* acc, const CFTypeRef& value) {
  if (!value || value->kind != CFKind::string) return kAXErrorIllegalArgument;
  // A D-Bus string ends at a NUL: the text would arrive cut.
  if (value->string.find('\0') != std::string::npos) return kAXErrorIllegalArgument;
  lnx::textwrite::forget(acc);
  AtspiEditableText* e = atspi_accessible_get_editable_text_iface(acc);
  AtspiText* t = atspi_accessible_get_text_iface(acc);
  AXError s = kAXErrorSuccess;
  if (!e || !t) s = kAXErrorAttributeUnsupported;
  GError* err = nullptr;
  if (!s && !atspi_editable_text_set_text_contents(e, value->string.c_str(), &err) && !err)
    s = kAXErrorCannotComplete;
  if (!s && err) s = lnx::statusOf(err);
  if (!s) {
    std::string wanted = lnx::visibleText(value->string);
    s = waitLanded([&](bool* done) {
      std::string now;
      AXError rs = readText(t, &now);
      *done = !rs && lnx::visibleText(now) == wanted;
      return rs;
    });
  }
  if (e) g_object_unref(e);
  if (t) g_object_unref(t);
  return s;
}

AXError setFocused(AtspiAccessible* acc, const CFTypeRef& value) {
  if (!value || value->kind != CFKind::boolean) return kAXErrorIllegalArgument;
  // AT-SPI2 can give focus but has no call that takes it away.
  if (!value->boolean) return kAXErrorIllegalArgument;
  AtspiComponent* c = atspi_accessible_get_component_iface(acc);
  if (!c) return kAXErrorAttributeUnsupported;
  GError* err = nullptr;
  bool accepted = atspi_component_grab_focus(c, &err);
  g_object_unref(c);
  if (err) return lnx::statusOf(err);
  if (!accepted) return kAXErrorCannotComplete;
  return waitLanded([&](bool* done) {
    States st(acc);
    if (st.gone()) return kAXErrorInvalidUIElement;
    *done = st.has(ATSPI_STATE_FOCUSED);
    return kAXErrorSuccess;
  });
}

// The index of the element's press action, or -1.
AXError pressIndex(AtspiAction* action, gint* out) {
  *out = -1;
  GError* err = nullptr;
  gint n = atspi_action_get_n_actions(action, &err);
  if (err) return lnx::statusOf(err);
  size_t best = kPressActions.size();
  for (gint i = 0; i < n; ++i) {
    std::string name = takeString(atspi_action_get_action_name(action, i, &err));
    if (err) return lnx::statusOf(err);
    for (size_t k = 0; k < best; ++k)
      if (name == kPressActions[k]) {
        best = k;
        *out = i;
      }
  }
  return kAXErrorSuccess;
}

AXError setAttribute(AtspiAccessible* acc, const std::string& attribute, const CFTypeRef& value) {
  // AXManualAccessibility asks a browser to build its tree; on this desktop
  // the accessibility bus's IsEnabled does that for every application, so
  // there is nothing to set.
  if (!acc) return kAXErrorAttributeUnsupported;
  if (attribute == "AXSelectedTextRange") return setSelectedRange(acc, value);
  if (attribute == "AXSelectedText") return setSelectedText(acc, value);
  if (attribute == "AXValue") {
    GError* err = nullptr;
    AtspiRole role = atspi_accessible_get_role(acc, &err);
    if (err) return lnx::statusOf(err);
    if (!lnx::isTextRole(role) && role != ATSPI_ROLE_COMBO_BOX) return kAXErrorAttributeUnsupported;
    return setValue(acc, value);
  }
  if (attribute == "AXFocused") return setFocused(acc, value);
  return kAXErrorAttributeUnsupported;
}

bool settableNow(AtspiAccessible* acc, const States& st, const std::string& attribute) {
  auto hasIface = [&](auto get) {
    auto* iface = get(acc);
    if (iface) g_object_unref(iface);
    return iface != nullptr;
  };
  if (attribute == "AXSelectedTextRange") return hasIface(atspi_accessible_get_text_iface);
  if (attribute == "AXValue" || attribute == "AXSelectedText")
    // Every Firefox accessible has the EditableText interface, so the
    // EDITABLE state is what tells a field; and Firefox's calls never land.
    return st.has(ATSPI_STATE_EDITABLE) && hasIface(atspi_accessible_get_editable_text_iface) &&
           hasIface(atspi_accessible_get_text_iface) && editableTextLands(acc);
  if (attribute == "AXFocused")
    return st.has(ATSPI_STATE_FOCUSABLE) && hasIface(atspi_accessible_get_component_iface);
  return false;
}

AXError press(AtspiAccessible* acc) {
  {
    // A disabled element has no usable action, whatever the toolkit lists.
    States st(acc);
    if (st.gone()) return kAXErrorInvalidUIElement;
    if (!st.has(ATSPI_STATE_SENSITIVE) && !st.has(ATSPI_STATE_ENABLED)) return kAXErrorActionUnsupported;
  }
  AtspiAction* a = atspi_accessible_get_action_iface(acc);
  if (!a) return kAXErrorActionUnsupported;
  gint index = -1;
  AXError s = pressIndex(a, &index);
  if (!s && index < 0) s = kAXErrorActionUnsupported;
  if (!s) {
    // GTK runs a menu item's action without opening its menu.
    GError* err = nullptr;
    bool done = atspi_action_do_action(a, index, &err);
    // A reply that timed out comes back as -25204: the press may still happen.
    if (err) s = lnx::statusOf(err);
    else if (!done) s = kAXErrorActionUnsupported;
  }
  g_object_unref(a);
  return s;
}

}  // namespace

AXError AXUIElementSetAttributeValue(const AXUIElementRef& element, const std::string& attribute,
                                     const CFTypeRef& value) {
  AtspiAccessible* acc = nullptr;
  if (AXError s = nodeOf(element, &acc)) return s;
  uint64_t startedAt = monotonicNanos();
  AXError s = setAttribute(acc, attribute, value);
  return s == kAXErrorAttributeUnsupported ? refusal(s, startedAt) : s;
}

AXError AXUIElementIsAttributeSettable(const AXUIElementRef& element, const std::string& attribute,
                                       bool* settable) {
  AtspiAccessible* acc = nullptr;
  if (AXError s = nodeOf(element, &acc)) return s;
  bool answer = false;
  if (acc) {
    uint64_t startedAt = monotonicNanos();
    States st(acc);
    if (st.gone()) return refusal(kAXErrorInvalidUIElement, startedAt);
    answer = settableNow(acc, st, attribute);
    if (!answer && refusal(kAXErrorSuccess, startedAt) == kAXErrorCannotComplete) return kAXErrorCannotComplete;
  }
  if (settable) *settable = answer;
  return kAXErrorSuccess;
}

AXError AXUIElementPerformAction(const AXUIElementRef& element, const std::string& action) {
  AtspiAccessible* acc = nullptr;
  if (AXError s = nodeOf(element, &acc)) return s;
  if (!acc || action != "AXPress") return kAXErrorActionUnsupported;
  uint64_t startedAt = monotonicNanos();
  AXError s = press(acc);
  return s == kAXErrorActionUnsupported || s == kAXErrorInvalidUIElement ? refusal(s, startedAt) : s;
}
