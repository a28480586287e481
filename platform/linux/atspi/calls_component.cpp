// The Component, Action and Value calls (atspi/calls.h).
#include "atspi/app_snapshot.h"
#include "atspi/calls.h"
#include "atspi/calls_internal.h"

namespace lnx::atspi {

// ---- Component

bus::Message extentsCall(const Ref& r) {
  bus::Message m = method(r, kComponent, "GetExtents");
  m.u32(0);  // screen coordinates
  return m;
}

AXError extentsReply(const bus::Reply& rep, Extents* out) {
  if (AXError s = statusOf(rep.outcome)) return s;
  bus::Reader rd(rep.message);
  bus::Reader box = rd.enter(DBUS_TYPE_STRUCT);
  out->x = box.i32();
  out->y = box.i32();
  out->w = box.i32();
  out->h = box.i32();
  return rd.ok() ? kAXErrorSuccess : kAXErrorFailure;
}

bus::Message accessibleAtPointCall(const Ref& r, int32_t x, int32_t y) {
  bus::Message m = method(r, kComponent, "GetAccessibleAtPoint");
  m.i32(x).i32(y).u32(0);
  return m;
}

AXError contains(const Ref& r, int32_t x, int32_t y, bool* out) {
  bus::Message m = method(r, kComponent, "Contains");
  m.i32(x).i32(y).u32(0);
  return boolReply(call(m), out);
}

Done grabFocus(const Ref& r) { return send(method(r, kComponent, "GrabFocus")); }

// ---- Action

bus::Message actionsCall(const Ref& r) { return method(r, kAction, "GetActions"); }

AXError firstKeyBindingReply(const bus::Reply& rep, std::string* out) {
  if (AXError s = statusOf(rep.outcome)) return s;
  bus::Reader rd(rep.message);
  bus::Reader arr = rd.enter(DBUS_TYPE_ARRAY);
  std::string b;
  if (!arr.atEnd()) {
    bus::Reader first = arr.enter(DBUS_TYPE_STRUCT);
    first.str();  // name
    first.str();  // description
    b = first.str();
  }
  *out = std::move(b);
  return rd.ok() ? kAXErrorSuccess : kAXErrorFailure;
}

AXError keyBinding(const Ref& r, int32_t index, std::string* out) {
  bus::Message m = method(r, kAction, "GetKeyBinding");
  m.i32(index);
  return stringReply(call(m), out);
}

AXError nActions(const Ref& r, int32_t* out) { return intPropertyReply(call(property(r, kAction, "NActions")), out); }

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
    if (AXError s = stringReply(rep, &name)) return s;
    out->push_back(std::move(name));
  }
  return kAXErrorSuccess;
}

Done doAction(const Ref& r, int32_t index) {
  bus::Message m = method(r, kAction, "DoAction");
  m.i32(index);
  return send(m);
}

// ---- Value

bus::Message currentValueCall(const Ref& r) { return property(r, "org.a11y.atspi.Value", "CurrentValue"); }

}  // namespace lnx::atspi
