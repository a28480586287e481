// The calls layer's messages and plain replies, and the Accessible,
// Application and Cache calls (atspi/calls.h).
#include "atspi/calls.h"

#include "atspi/app_snapshot.h"
#include "atspi/calls_internal.h"

namespace lnx::atspi {

bus::Message method(const Ref& r, const char* iface, const char* member) {
  return bus::Message::call(r.bus, r.path, iface, member);
}

bus::Message property(const Ref& r, const char* iface, const char* name) {
  bus::Message m = bus::Message::call(r.bus, r.path, DBUS_INTERFACE_PROPERTIES, "Get");
  m.str(iface).str(name);
  return m;
}

Done doneOf(const bus::Reply& rep) {
  Done d;
  d.keptBefore = rep.keptBefore;
  if ((d.status = statusOf(rep.outcome))) return d;
  bus::Reader rd(rep.message);
  d.done = rd.boolean();
  if (!rd.ok()) d.status = kAXErrorFailure;
  return d;
}

Done send(const bus::Message& m) {
  if (!m) return {kAXErrorIllegalArgument, false, 0};
  return doneOf(call(m));
}

namespace {

// One value read by `read` from the reply (or its variant), written to
// `out` only where it reads.
template <class T, class Read>
AXError valueOf(const bus::Reply& rep, bool inVariant, T* out, Read read) {
  if (AXError s = statusOf(rep.outcome)) return s;
  bus::Reader rd(rep.message);
  T v = inVariant ? [&] {
    bus::Reader inner = rd.enter(DBUS_TYPE_VARIANT);
    return read(inner);
  }()
                  : read(rd);
  if (!rd.ok()) return kAXErrorFailure;
  *out = std::move(v);
  return kAXErrorSuccess;
}

}  // namespace

AXError intReply(const bus::Reply& rep, int32_t* out) {
  return valueOf(rep, false, out, [](bus::Reader& r) { return r.i32(); });
}
AXError intPropertyReply(const bus::Reply& rep, int32_t* out) {
  return valueOf(rep, true, out, [](bus::Reader& r) { return r.i32(); });
}
AXError u32Reply(const bus::Reply& rep, uint32_t* out) {
  return valueOf(rep, false, out, [](bus::Reader& r) { return r.u32(); });
}
AXError boolReply(const bus::Reply& rep, bool* out) {
  return valueOf(rep, false, out, [](bus::Reader& r) { return r.boolean(); });
}
AXError boolPropertyReply(const bus::Reply& rep, bool* out) {
  return valueOf(rep, true, out, [](bus::Reader& r) { return r.boolean(); });
}
AXError stringReply(const bus::Reply& rep, std::string* out) {
  return valueOf(rep, false, out, [](bus::Reader& r) { return r.str(); });
}
AXError stringPropertyReply(const bus::Reply& rep, std::string* out) {
  return valueOf(rep, true, out, [](bus::Reader& r) { return r.str(); });
}
AXError doublePropertyReply(const bus::Reply& rep, double* out) {
  return valueOf(rep, true, out, [](bus::Reader& r) { return r.dbl(); });
}
AXError refReply(const bus::Reply& rep, Ref* out) {
  return valueOf(rep, false, out, [](bus::Reader& r) { return readRef(r); });
}

AXError refsReply(const bus::Reply& rep, std::vector<Ref>* out) {
  return valueOf(rep, false, out, [](bus::Reader& r) {
    std::vector<Ref> refs;
    bus::Reader arr = r.enter(DBUS_TYPE_ARRAY);
    while (!arr.atEnd() && arr.ok()) refs.push_back(readRef(arr));
    return refs;
  });
}

AXError attributesReply(const bus::Reply& rep, std::vector<std::pair<std::string, std::string>>* out) {
  return valueOf(rep, false, out, [](bus::Reader& r) {
    std::vector<std::pair<std::string, std::string>> attrs;
    bus::Reader arr = r.enter(DBUS_TYPE_ARRAY);
    while (!arr.atEnd() && arr.ok()) {
      bus::Reader e = arr.enter(DBUS_TYPE_DICT_ENTRY);
      std::string k = e.str();
      attrs.emplace_back(k, e.str());
    }
    return attrs;
  });
}

// ---- Accessible

bus::Message roleCall(const Ref& r) { return method(r, kAccessible, "GetRole"); }
bus::Message nameCall(const Ref& r) { return property(r, kAccessible, "Name"); }
bus::Message descriptionCall(const Ref& r) { return property(r, kAccessible, "Description"); }
bus::Message stateCall(const Ref& r) { return method(r, kAccessible, "GetState"); }
bus::Message childrenCall(const Ref& r) { return method(r, kAccessible, "GetChildren"); }
bus::Message interfacesCall(const Ref& r) { return method(r, kAccessible, "GetInterfaces"); }
bus::Message parentCall(const Ref& r) { return property(r, kAccessible, "Parent"); }

namespace {

// A field's reply as the snapshot reads it: what was read is written even
// where the reply turns out not to read.
template <class T, class Read>
AXError fieldOf(const bus::Reply& rep, T* out, Read read) {
  if (AXError s = statusOf(rep.outcome)) return s;
  bus::Reader rd(rep.message);
  *out = read(rd);
  return rd.ok() ? kAXErrorSuccess : kAXErrorFailure;
}

uint64_t stateWords(bus::Reader& rd) {
  bus::Reader words = rd.enter(DBUS_TYPE_ARRAY);
  uint64_t low = words.atEnd() ? 0 : words.u32();
  uint64_t high = words.atEnd() ? 0 : words.u32();
  return low | (high << 32);
}

}  // namespace

AXError roleFieldReply(const bus::Reply& rep, uint32_t* out) {
  return fieldOf(rep, out, [](bus::Reader& rd) { return rd.u32(); });
}

AXError nameFieldReply(const bus::Reply& rep, std::string* out) {
  return fieldOf(rep, out, [](bus::Reader& rd) { return rd.enter(DBUS_TYPE_VARIANT).str(); });
}

AXError stateFieldReply(const bus::Reply& rep, uint64_t* bits) { return fieldOf(rep, bits, stateWords); }

AXError childrenFieldReply(const bus::Reply& rep, std::vector<Ref>* out) {
  return fieldOf(rep, out, [](bus::Reader& rd) {
    std::vector<Ref> kids;
    bus::Reader arr = rd.enter(DBUS_TYPE_ARRAY);
    while (!arr.atEnd() && arr.ok()) kids.push_back(readRef(arr));
    return kids;
  });
}

AXError interfacesFieldReply(const bus::Reply& rep, uint32_t* bits) {
  return fieldOf(rep, bits, [](bus::Reader& rd) {
    uint32_t b = 0;
    bus::Reader arr = rd.enter(DBUS_TYPE_ARRAY);
    while (!arr.atEnd() && arr.ok()) b |= ifaceBit(arr.str());
    return b;
  });
}

AXError parentFieldReply(const bus::Reply& rep, Ref* out) {
  return fieldOf(rep, out, [](bus::Reader& rd) {
    bus::Reader v = rd.enter(DBUS_TYPE_VARIANT);
    return readRef(v);
  });
}

AXError getState(const Ref& r, uint64_t* bits) {
  return valueOf(call(stateCall(r)), false, bits, stateWords);
}

bus::Message attributesCall(const Ref& r) { return method(r, kAccessible, "GetAttributes"); }

AXError accessibleId(const Ref& r, std::string* out) {
  return stringPropertyReply(call(property(r, kAccessible, "AccessibleId")), out);
}

AXError childCount(const Ref& r, int32_t* out) {
  return intPropertyReply(call(property(r, kAccessible, "ChildCount")), out);
}

AXError childrenAtIndices(const Ref& r, int32_t count, std::vector<Ref>* out) {
  std::vector<bus::Message> msgs;
  for (int32_t i = 0; i < count; ++i) {
    bus::Message m = method(r, kAccessible, "GetChildAtIndex");
    m.i32(i);
    msgs.push_back(std::move(m));
  }
  std::vector<Ref> kids;
  for (const bus::Reply& rep : calls(msgs)) {
    Ref k;
    if (AXError s = refReply(rep, &k)) return s;
    kids.push_back(std::move(k));
  }
  *out = std::move(kids);
  return kAXErrorSuccess;
}

// ---- Application

bus::Message toolkitNameCall(const Ref& root) { return property(root, "org.a11y.atspi.Application", "ToolkitName"); }
bus::Message toolkitVersionCall(const Ref& root) { return property(root, "org.a11y.atspi.Application", "Version"); }

// ---- Cache

bus::Message getItemsCall(const std::string& bus) {
  return bus::Message::call(bus, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems");
}

}  // namespace lnx::atspi
