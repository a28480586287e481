// The Document, Hypertext, Hyperlink and Collection calls (atspi/calls.h).
#include "atspi/app_snapshot.h"
#include "atspi/calls.h"
#include "atspi/calls_internal.h"

namespace lnx::atspi {

// ---- Document, Hypertext, Hyperlink

AXError documentAttributes(const Ref& r, std::vector<std::pair<std::string, std::string>>* out) {
  return attributesReply(call(method(r, "org.a11y.atspi.Document", "GetAttributes")), out);
}

AXError linkIndex(const Ref& r, int32_t offset, int32_t* out) {
  bus::Message m = method(r, "org.a11y.atspi.Hypertext", "GetLinkIndex");
  m.i32(offset);
  return intReply(call(m), out);
}

AXError link(const Ref& r, int32_t index, Ref* out) {
  bus::Message m = method(r, "org.a11y.atspi.Hypertext", "GetLink");
  m.i32(index);
  return refReply(call(m), out);
}

AXError linkObject(const Ref& hyperlink, int32_t index, Ref* out) {
  bus::Message m = method(hyperlink, "org.a11y.atspi.Hyperlink", "GetObject");
  m.i32(index);
  return refReply(call(m), out);
}

AXError linkUri(const Ref& hyperlink, int32_t index, std::string* out) {
  bus::Message m = method(hyperlink, "org.a11y.atspi.Hyperlink", "GetURI");
  m.i32(index);
  return stringReply(call(m), out);
}

// ---- Collection

bus::Message matchesCall(const Ref& r, const std::vector<uint32_t>& roles, const std::vector<uint32_t>& states,
                         int count, bool traverse) {
  bus::Message m = method(r, "org.a11y.atspi.Collection", "GetMatches");
  if (!m) return m;
  {
    DBusMessageIter* it = m.appender();
    DBusMessageIter rule, arr, dict;
    dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &rule);
    // States: a bit set of two words; all of them must match.
    dbus_int32_t sw[2] = {0, 0};
    for (uint32_t s : states)
      if (s < 64) sw[s / 32] |= static_cast<dbus_int32_t>(1u << (s % 32));
    dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "i", &arr);
    for (dbus_int32_t w : sw) dbus_message_iter_append_basic(&arr, DBUS_TYPE_INT32, &w);
    dbus_message_iter_close_container(&rule, &arr);
    dbus_int32_t all = 1, any = 2;
    dbus_message_iter_append_basic(&rule, DBUS_TYPE_INT32, &all);
    dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "{ss}", &dict);
    dbus_message_iter_close_container(&rule, &dict);
    dbus_message_iter_append_basic(&rule, DBUS_TYPE_INT32, &all);
    // Roles: a bit set of four words; any of them.
    dbus_int32_t rw[4] = {0, 0, 0, 0};
    for (uint32_t x : roles)
      if (x < 128) rw[x / 32] |= static_cast<dbus_int32_t>(1u << (x % 32));
    dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "i", &arr);
    for (dbus_int32_t w : rw) dbus_message_iter_append_basic(&arr, DBUS_TYPE_INT32, &w);
    dbus_message_iter_close_container(&rule, &arr);
    dbus_int32_t roleMatch = roles.empty() ? all : any;
    dbus_message_iter_append_basic(&rule, DBUS_TYPE_INT32, &roleMatch);
    dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "s", &arr);
    dbus_message_iter_close_container(&rule, &arr);
    dbus_message_iter_append_basic(&rule, DBUS_TYPE_INT32, &all);
    dbus_bool_t invert = false;
    dbus_message_iter_append_basic(&rule, DBUS_TYPE_BOOLEAN, &invert);
    dbus_message_iter_close_container(it, &rule);
  }
  m.u32(1);  // canonical order
  m.i32(count);
  {
    dbus_bool_t t = traverse;
    dbus_message_iter_append_basic(m.appender(), DBUS_TYPE_BOOLEAN, &t);
  }
  return m;
}

AXError matchesReply(const bus::Reply& rep, const Ref& r, std::vector<Ref>* out) {
  std::vector<Ref> found;
  if (AXError s = refsReply(rep, &found)) return s;
  // Only objects of the application asked.
  for (Ref& f : found)
    if (f.bus == r.bus && !f.path.empty()) out->push_back(std::move(f));
  return kAXErrorSuccess;
}

}  // namespace lnx::atspi
