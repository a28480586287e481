// The write side's AT-SPI2 calls (atspi_calls.h).
#include "atspi_calls.h"

#include <algorithm>
#include <cstring>

namespace lnx::atspi {

namespace {

// Turns calls on an accessible object into D-Bus messages and their replies into plain values.
// Each call builds a message, appends its arguments in signature order, sends it alone or in a
// batch, and passes the reply to a small decoder. The decoders look at the call's outcome first
// and read the body only when that carries no error. Calls that change something return a Done,
// where status tells whether the call worked and done what the toolkit answered. For text-changed
// signals, listenTextChanged has to come first; keptNotices then hands out what arrived and
// textChangeOf decodes one notice.
constexpr const char* kText = "org.a11y.atspi.Text";
constexpr const char* kEditable = "org.a11y.atspi.EditableText";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr const char* kEventIface = "org.a11y.atspi.Event.Object";
// The registry's spelling of the event. The bus match rule names the same signal by kEventIface
// and the member TextChanged.
constexpr const char* kTextChanged = "object:text-changed";

// keptBefore is copied ahead of the outcome check, so a failed call still reports how many signals
// came before it.
Done doneOf(const bus::Reply& rep) {
  Done d;
  d.keptBefore = rep.keptBefore;
  if ((d.status = statusOf(rep.outcome))) return d;
  bus::Reader rd(rep.message);
  d.done = rd.boolean();
  if (!rd.ok()) d.status = kAXErrorFailure;
  return d;
}

// A message is null here when it could not be built, for example from an argument that would not
// append; nothing is sent then.
Done send(const bus::Message& m) {
  if (!m) return {kAXErrorIllegalArgument, false, 0};
  return doneOf(call(m));
}

// A property's reply wraps its number in a variant, a method's carries it bare, hence isProperty.
// *out is written only on success, so a caller's default survives a failure.
AXError intOf(const bus::Reply& rep, bool isProperty, int32_t* out) {
  if (AXError s = statusOf(rep.outcome)) return s;
  bus::Reader rd(rep.message);
  int32_t v = isProperty ? rd.enter(DBUS_TYPE_VARIANT).i32() : rd.i32();
  if (!rd.ok()) return kAXErrorFailure;
  *out = v;
  return kAXErrorSuccess;
}

AXError stringOf(const bus::Reply& rep, std::string* out) {
  if (AXError s = statusOf(rep.outcome)) return s;
  bus::Reader rd(rep.message);
  std::string v = rd.str();
  if (!rd.ok()) return kAXErrorFailure;
  *out = std::move(v);
  return kAXErrorSuccess;
}

// The caller can shorten the usual timeout but not lengthen it: with callTimeoutMs() at 1000, 200
// stays 200 and 5000 becomes 1000.
Done withTimeout(const bus::Message& m, int timeoutMs) {
  if (!m) return {kAXErrorIllegalArgument, false, 0};
  bus::Connection* c = a11yBus();
  if (!c) return {kAXErrorAPIDisabled, false, 0};
  return doneOf(c->call(m, std::min(timeoutMs, callTimeoutMs())));
}

// Leaves the arguments to the caller, since the two forms of RegisterEvent take different ones.
bus::Message registryCall(const char* member) {
  return bus::Message::call("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                            member);
}

}  // namespace

AXError getState(const Ref& r, uint64_t* bits) {
  bus::Reply rep = call(method(r, "org.a11y.atspi.Accessible", "GetState"));
  if (AXError s = statusOf(rep.outcome)) return s;
  bus::Reader rd(rep.message);
  bus::Reader words = rd.enter(DBUS_TYPE_ARRAY);
  // The low word comes first and an absent word counts as 0. The words {0, 1} give 1 << 32, that
  // is state 32; high is 64 bits wide so that this shift is defined.
  uint64_t low = words.atEnd() ? 0 : words.u32();
  uint64_t high = words.atEnd() ? 0 : words.u32();
  if (!rd.ok()) return kAXErrorFailure;
  *bits = low | (high << 32);
  return kAXErrorSuccess;
}

AXError getText(const Ref& r, int32_t start, int32_t end, std::string* out) {
  bus::Message m = method(r, kText, "GetText");
  m.i32(start).i32(end);
  return stringOf(call(m), out);
}

AXError characterCount(const Ref& r, int32_t* out) {
  return intOf(call(property(r, kText, "CharacterCount")), true, out);
}

AXError countAndText(const Ref& r, int32_t* count, std::string* text, AXError* textStatus) {
  bus::Message whole = method(r, kText, "GetText");
  whole.i32(0).i32(-1);
  std::vector<bus::Reply> got = calls({property(r, kText, "CharacterCount"), whole});
  // The count decides the call's own status. When it fails, *text and *textStatus stay as the
  // caller left them.
  if (AXError s = intOf(got[0], true, count)) return s;
  *textStatus = stringOf(got[1], text);
  return kAXErrorSuccess;
}

AXError selection(const Ref& r, SelectionAnswer* out, std::string* text) {
  bus::Message first = method(r, kText, "GetSelection");
  first.i32(0);
  // The order fixes the reply indexes below: 0 count, 1 caret and, only with text, 2 first
  // selection, 3 whole text.
  std::vector<bus::Message> batch{method(r, kText, "GetNSelections"), property(r, kText, "CaretOffset")};
  if (text) {
    bus::Message whole = method(r, kText, "GetText");
    whole.i32(0).i32(-1);
    batch.push_back(first);
    batch.push_back(whole);
  }
  std::vector<bus::Reply> got = calls(batch);
  if (AXError s = intOf(got[0], false, &out->count)) return s;
  if (AXError s = intOf(got[1], true, &out->caret)) return s;
  if (text)
    if (AXError s = stringOf(got[3], text)) return s;
  // With no selection, start and end keep the caller's values, and a reply to GetSelection already
  // in the batch is passed over, even if it is an error.
  if (out->count <= 0) return kAXErrorSuccess;
  // Without text the selection was not in the batch, so it costs a second round trip, made only
  // once the count shows there is one.
  bus::Reply rep = text ? got[2] : call(first);
  if (AXError s = statusOf(rep.outcome)) return s;
  bus::Reader rd(rep.message);
  int32_t start = rd.i32(), end = rd.i32();
  if (!rd.ok()) return kAXErrorFailure;
  out->start = start;
  out->end = end;
  return kAXErrorSuccess;
}

AXError nSelections(const Ref& r, int32_t* out) { return intOf(call(method(r, kText, "GetNSelections")), false, out); }

Done setCaretOffset(const Ref& r, int32_t offset) {
  bus::Message m = method(r, kText, "SetCaretOffset");
  m.i32(offset);
  return send(m);
}

Done setSelection(const Ref& r, int32_t index, int32_t start, int32_t end, int timeoutMs) {
  bus::Message m = method(r, kText, "SetSelection");
  m.i32(index).i32(start).i32(end);
  return withTimeout(m, timeoutMs);
}

Done addSelection(const Ref& r, int32_t start, int32_t end, int timeoutMs) {
  bus::Message m = method(r, kText, "AddSelection");
  m.i32(start).i32(end);
  return withTimeout(m, timeoutMs);
}

Done insertText(const Ref& r, int32_t position, const std::string& text, int32_t length) {
  bus::Message m = method(r, kEditable, "InsertText");
  m.i32(position).str(text).i32(length);
  return send(m);
}

Done deleteText(const Ref& r, int32_t start, int32_t end) {
  bus::Message m = method(r, kEditable, "DeleteText");
  m.i32(start).i32(end);
  return send(m);
}

Done setTextContents(const Ref& r, const std::string& text) {
  bus::Message m = method(r, kEditable, "SetTextContents");
  m.str(text);
  return send(m);
}

Done grabFocus(const Ref& r) { return send(method(r, "org.a11y.atspi.Component", "GrabFocus")); }

AXError nActions(const Ref& r, int32_t* out) { return intOf(call(property(r, kAction, "NActions")), true, out); }

// Name i belongs to action i. The first name that fails ends the call, leaving the names before it
// in *out; a count of 0 or less gives an empty list.
AXError actionNames(const Ref& r, int32_t count, std::vector<std::string>* out) {
  std::vector<bus::Message> asks;
  for (int32_t i = 0; i < count; ++i) {
    bus::Message m = method(r, kAction, "GetName");
    m.i32(i);
    asks.push_back(m);
  }
  std::vector<bus::Reply> got = calls(asks);
  out->clear();
  for (const bus::Reply& rep : got) {
    std::string name;
    if (AXError s = stringOf(rep, &name)) return s;
    out->push_back(std::move(name));
  }
  return kAXErrorSuccess;
}

Done doAction(const Ref& r, int32_t index) {
  bus::Message m = method(r, kAction, "DoAction");
  m.i32(index);
  return send(m);
}

bool listenTextChanged(const Ref& r) {
  bus::Connection* c = a11yBus();
  if (!c) return false;
  // Set up before the match is added, so that a signal arriving right behind the AddMatch reply is
  // already kept.
  c->keepSignals(kEventIface);
  bus::Message match(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                                  "AddMatch"));
  match.str("type='signal',interface='" + std::string(kEventIface) + "',member='TextChanged',sender='" + r.bus +
            "',path='" + r.path + "'");
  // The per-application form: the event name, no properties, the application.
  bus::Message reg = registryCall("RegisterEvent");
  reg.str(kTextChanged);
  DBusMessageIter none;
  // An empty array still has to be opened and closed, or the message would lack the "as" its
  // signature needs. reg is tested first because libdbus must not be handed a null message.
  if (reg && dbus_message_iter_open_container(reg.appender(), DBUS_TYPE_ARRAY, "s", &none))
    dbus_message_iter_close_container(reg.appender(), &none);
  reg.str(r.bus);
  std::vector<bus::Reply> reps = c->batch({match, reg}, callTimeoutMs());
  // Only a missing method leads to the older form, which takes the event name alone. Its reply
  // replaces the first, so the final test judges whichever form was used last.
  if (reps[1].outcome == bus::Outcome::missing) {
    // A registry of before the per-application form.
    bus::Message old = registryCall("RegisterEvent");
    reps[1] = c->call(old.str(kTextChanged), callTimeoutMs());
  }
  return reps[0].outcome == bus::Outcome::ok && reps[1].outcome == bus::Outcome::ok;
}

const std::vector<bus::Message>& keptNotices(int waitMs) {
  // Static, so that the returned reference stays valid when there is no bus.
  static const std::vector<bus::Message> none;
  bus::Connection* c = a11yBus();
  return c ? c->kept(waitMs) : none;
}

size_t keptSoFar() { return keptNotices().size(); }

std::optional<TextChange> textChangeOf(const bus::Message& notice, const Ref& r) {
  const char* member = dbus_message_get_member(notice.get());
  const char* path = dbus_message_get_path(notice.get());
  const char* sender = dbus_message_get_sender(notice.get());
  // The bus stamps signals with the sender's unique name, so r.bus must hold that form to match.
  if (!member || !path || !sender || std::strcmp(member, "TextChanged") != 0 || r.path != path || r.bus != sender)
    return std::nullopt;
  bus::Reader rd(notice);
  std::string kind = rd.str();
  TextChange n;
  n.at = rd.i32();
  n.length = rd.i32();
  bus::Reader any = rd.enter(DBUS_TYPE_VARIANT);
  // A variant of another type is no error: the change is still returned, with hasText false.
  if (any.type() == DBUS_TYPE_STRING) {
    n.text = any.str();
    n.hasText = true;
  }
  if (!rd.ok()) return std::nullopt;
  // Only the start of the kind counts, so "delete" and "delete:system" are both deletions. A kind
  // starting with neither word gives no change.
  n.deletion = kind.rfind("delete", 0) == 0;
  if (!n.deletion && kind.rfind("insert", 0) != 0) return std::nullopt;
  return n;
}

}  // namespace lnx::atspi
