// The calls to the buses themselves: the session bus's accessibility
// questions, the registry, and the text-changed notices (atspi/calls.h).
#include <cstring>

#include "atspi/calls.h"
#include "atspi/calls_internal.h"

namespace lnx::atspi {

namespace {

constexpr const char* kEventIface = "org.a11y.atspi.Event.Object";
constexpr const char* kTextChanged = "object:text-changed";

bus::Message registryCall(const char* member) {
  return bus::Message::call("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                            member);
}

}  // namespace

bus::Message isEnabledCall() {
  bus::Message get = bus::Message::call("org.a11y.Bus", "/org/a11y/bus", DBUS_INTERFACE_PROPERTIES, "Get");
  get.str("org.a11y.Status").str("IsEnabled");
  return get;
}

bus::Message a11yAddressCall() { return bus::Message::call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"); }

bus::Message registryChildrenCall() {
  return bus::Message::call("org.a11y.atspi.Registry", kRootPath, kAccessible, "GetChildren");
}

bus::Message processIdCall(const std::string& busName) {
  bus::Message m =
      bus::Message::call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "GetConnectionUnixProcessID");
  m.str(busName);
  return m;
}

bool listenTextChanged(const Ref& r) {
  bus::Connection* c = a11yBus();
  if (!c) return false;
  c->keepSignals(kEventIface);
  bus::Message match(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                                  "AddMatch"));
  match.str("type='signal',interface='" + std::string(kEventIface) + "',member='TextChanged',sender='" + r.bus +
            "',path='" + r.path + "'");
  // The per-application form: the event name, no properties, the application.
  bus::Message reg = registryCall("RegisterEvent");
  reg.str(kTextChanged);
  DBusMessageIter none;
  if (reg && dbus_message_iter_open_container(reg.appender(), DBUS_TYPE_ARRAY, "s", &none))
    dbus_message_iter_close_container(reg.appender(), &none);
  reg.str(r.bus);
  std::vector<bus::Reply> reps = c->batch({match, reg}, callTimeoutMs());
  if (reps[1].outcome == bus::Outcome::missing) {
    // A registry of before the per-application form.
    bus::Message old = registryCall("RegisterEvent");
    reps[1] = c->call(old.str(kTextChanged), callTimeoutMs());
  }
  return reps[0].outcome == bus::Outcome::ok && reps[1].outcome == bus::Outcome::ok;
}

const std::vector<bus::Message>& keptNotices(int waitMs) {
  static const std::vector<bus::Message> none;
  bus::Connection* c = a11yBus();
  return c ? c->kept(waitMs) : none;
}

size_t keptSoFar() { return keptNotices().size(); }

std::optional<TextChange> textChangeOf(const bus::Message& notice, const Ref& r) {
  const char* member = dbus_message_get_member(notice.get());
  const char* path = dbus_message_get_path(notice.get());
  const char* sender = dbus_message_get_sender(notice.get());
  if (!member || !path || !sender || std::strcmp(member, "TextChanged") != 0 || r.path != path || r.bus != sender)
    return std::nullopt;
  bus::Reader rd(notice);
  std::string kind = rd.str();
  TextChange n;
  n.at = rd.i32();
  n.length = rd.i32();
  bus::Reader any = rd.enter(DBUS_TYPE_VARIANT);
  if (any.type() == DBUS_TYPE_STRING) {
    n.text = any.str();
    n.hasText = true;
  }
  if (!rd.ok()) return std::nullopt;
  n.deletion = kind.rfind("delete", 0) == 0;
  if (!n.deletion && kind.rfind("insert", 0) != 0) return std::nullopt;
  return n;
}

}  // namespace lnx::atspi
