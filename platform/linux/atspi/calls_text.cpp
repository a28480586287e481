// The Text and EditableText calls (atspi/calls.h).
#include <algorithm>

#include "atspi/app_snapshot.h"
#include "atspi/calls.h"
#include "atspi/calls_internal.h"

namespace lnx::atspi {

namespace {

Done withTimeout(const bus::Message& m, int timeoutMs) {
  if (!m) return {kAXErrorIllegalArgument, false, 0};
  bus::Connection* c = a11yBus();
  if (!c) return {unreachableStatus(), false, 0};
  return doneOf(c->call(m, std::min(timeoutMs, callTimeoutMs())));
}

bus::Message countCall(const Ref& r) { return property(r, kText, "CharacterCount"); }
bus::Message nSelectionsCall(const Ref& r) { return method(r, kText, "GetNSelections"); }

}  // namespace

bus::Message wholeTextCall(const Ref& r) {
  bus::Message m = method(r, kText, "GetText");
  m.i32(0).i32(-1);
  return m;
}

AXError getText(const Ref& r, int32_t start, int32_t end, std::string* out) {
  bus::Message m = method(r, kText, "GetText");
  m.i32(start).i32(end);
  return stringReply(call(m), out);
}

AXError characterCount(const Ref& r, int32_t* out) {
  return intPropertyReply(call(countCall(r)), out);
}

AXError countAndText(const Ref& r, int32_t* count, std::string* text, AXError* textStatus) {
  std::vector<bus::Reply> got = calls({countCall(r), wholeTextCall(r)});
  if (AXError s = intPropertyReply(got[0], count)) return s;
  *textStatus = stringReply(got[1], text);
  return kAXErrorSuccess;
}

AXError selection(const Ref& r, SelectionAnswer* out, std::string* text) {
  bus::Message first = method(r, kText, "GetSelection");
  first.i32(0);
  std::vector<bus::Message> batch{nSelectionsCall(r), property(r, kText, "CaretOffset")};
  if (text) {
    batch.push_back(first);
    batch.push_back(wholeTextCall(r));
  }
  std::vector<bus::Reply> got = calls(batch);
  if (AXError s = intReply(got[0], &out->count)) return s;
  if (AXError s = intPropertyReply(got[1], &out->caret)) return s;
  if (text)
    if (AXError s = stringReply(got[3], text)) return s;
  if (out->count <= 0) return kAXErrorSuccess;
  bus::Reply rep = text ? got[2] : call(first);
  if (AXError s = statusOf(rep.outcome)) return s;
  bus::Reader rd(rep.message);
  int32_t start = rd.i32(), end = rd.i32();
  if (!rd.ok()) return kAXErrorFailure;
  out->start = start;
  out->end = end;
  return kAXErrorSuccess;
}

AXError nSelections(const Ref& r, int32_t* out) { return intReply(call(nSelectionsCall(r)), out); }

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

AXError rangeExtents(const Ref& r, int32_t start, int32_t end, Extents* out) {
  bus::Message m = method(r, kText, "GetRangeExtents");
  m.i32(start).i32(end).u32(0);  // screen coordinates
  bus::Reply rep = call(m);
  if (AXError s = statusOf(rep.outcome)) return s;
  // Four integers, bare (GTK) or in a struct.
  bus::Reader rd(rep.message);
  bus::Reader box = rd.type() == DBUS_TYPE_STRUCT ? rd.enter(DBUS_TYPE_STRUCT) : rd;
  int32_t x = box.i32(), y = box.i32(), w = box.i32(), h = box.i32();
  if (!rd.ok() || !box.ok()) return kAXErrorFailure;
  *out = Extents{x, y, w, h};
  return kAXErrorSuccess;
}

// ---- EditableText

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

}  // namespace lnx::atspi
