// The desktop's own services' calls (bus/desktop_calls.h).
#include "bus/desktop_calls.h"

namespace lnx::desktop {

namespace {

constexpr int kNameTimeoutMs = 1000;
constexpr int kDisplayTimeoutMs = 1000;
constexpr int kIdleTimeoutMs = 500;
constexpr int kLogindTimeoutMs = 500;
constexpr int kMostMonitors = 64;

constexpr const char* kLogind = "org.freedesktop.login1";

}  // namespace

// ---- the session bus daemon

bus::Message nameHasOwnerCall(const std::string& name) {
  bus::Message m = bus::Message::call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameHasOwner");
  m.str(name);
  return m;
}

std::optional<bool> nameHasOwnerReply(const bus::Reply& rep) {
  if (rep.outcome != bus::Outcome::ok) return std::nullopt;
  bus::Reader rd(rep.message);
  bool has = rd.boolean();
  if (!rd.ok()) return std::nullopt;
  return has;
}

std::vector<std::string> ownedNames(bus::Connection& c, const std::vector<std::string>& names) {
  std::vector<bus::Message> asks;
  for (const std::string& n : names) asks.push_back(nameHasOwnerCall(n));
  std::vector<bus::Reply> got = c.batch(asks, kNameTimeoutMs);
  std::vector<std::string> out;
  for (size_t i = 0; i < got.size(); ++i)
    if (nameHasOwnerReply(got[i]).value_or(false)) out.push_back(names[i]);
  return out;
}

bus::Message requestNameCall(const std::string& name) {
  bus::Message m = bus::Message::call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "RequestName");
  m.str(name).u32(DBUS_NAME_FLAG_DO_NOT_QUEUE);
  return m;
}

bool requestNameReply(const bus::Reply& rep) {
  if (rep.outcome != bus::Outcome::ok) return false;
  bus::Reader rd(rep.message);
  uint32_t got = rd.u32();
  return rd.ok() && got == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
}

bus::Message nameOwnerCall(const std::string& name) {
  bus::Message m = bus::Message::call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "GetNameOwner");
  m.str(name);
  return m;
}

std::optional<std::string> nameOwnerReply(const bus::Reply& rep) {
  if (rep.outcome != bus::Outcome::ok) return std::nullopt;
  bus::Reader rd(rep.message);
  std::string owner = rd.str();
  if (!rd.ok() || owner.empty()) return std::nullopt;
  return owner;
}

std::optional<IncomingCall> incomingCall(const bus::Message& m) {
  DBusMessage* raw = m ? m.get() : nullptr;
  if (!raw || dbus_message_get_type(raw) != DBUS_MESSAGE_TYPE_METHOD_CALL) return std::nullopt;
  const char* sender = dbus_message_get_sender(raw);
  const char* member = dbus_message_get_member(raw);
  IncomingCall c{sender ? sender : "", member ? member : "", std::nullopt};
  if (dbus_message_has_signature(raw, "s")) {
    bus::Reader rd(m);
    std::string text = rd.str();
    if (rd.ok() && rd.atEnd()) c.text = std::move(text);
  }
  return c;
}

bus::Message emptyReturn(const bus::Message& call) {
  DBusMessage* raw = call ? call.get() : nullptr;
  return bus::Message(raw ? dbus_message_new_method_return(raw) : nullptr);
}

// ---- KWin

bus::Message kwinScriptingCall(const char* member) {
  return bus::Message::call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", member);
}

// ---- Mutter

bus::Message mutterCall(const char* service, const char* path, const char* iface, const char* member) {
  return bus::Message::call(service, path, iface, member);
}

bus::Message displayStateCall() {
  return mutterCall(kDisplayConfigName, "/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig",
                    "GetCurrentState");
}

std::optional<std::vector<LogicalMonitor>> displayStateReply(const bus::Reply& rep) {
  if (rep.outcome != bus::Outcome::ok) return std::nullopt;
  // (u serial, a(...) monitors, a(iiduba(ssss)a{sv}) logical monitors, a{sv})
  bus::Reader rd(rep.message);
  rd.u32();
  rd.skip();
  bus::Reader logical = rd.enter(DBUS_TYPE_ARRAY);
  std::vector<LogicalMonitor> out;
  for (int n = 0; !logical.atEnd() && logical.ok() && n < kMostMonitors; ++n) {
    bus::Reader m = logical.enter(DBUS_TYPE_STRUCT);
    LogicalMonitor lm;
    lm.x = m.i32();
    lm.y = m.i32();
    lm.scale = m.dbl();
    lm.transform = m.u32();
    lm.primary = m.boolean();
    out.push_back(lm);
  }
  if (!rd.ok()) return std::nullopt;
  return out;
}

std::optional<std::vector<LogicalMonitor>> displayState(bus::Connection& c) {
  return displayStateReply(c.call(displayStateCall(), kDisplayTimeoutMs));
}

bus::Message idletimeCall() {
  return mutterCall("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                    "org.gnome.Mutter.IdleMonitor", "GetIdletime");
}

std::optional<uint64_t> idletimeReply(const bus::Reply& rep) {
  if (rep.outcome != bus::Outcome::ok) return std::nullopt;
  bus::Reader rd(rep.message);
  uint64_t ms = rd.u64();
  if (!rd.ok()) return std::nullopt;
  return ms;
}

std::optional<uint64_t> idletime(bus::Connection& c) { return idletimeReply(c.call(idletimeCall(), kIdleTimeoutMs)); }

namespace {
constexpr const char* kRemoteDesktopPath = "/org/gnome/Mutter/RemoteDesktop";
}

bus::Message remoteDesktopCreateCall() {
  return mutterCall(kRemoteDesktopName, kRemoteDesktopPath, "org.gnome.Mutter.RemoteDesktop", "CreateSession");
}

std::optional<std::string> remoteDesktopCreateReply(const bus::Reply& rep) {
  if (rep.outcome != bus::Outcome::ok) return std::nullopt;
  bus::Reader rd(rep.message);
  std::string path = rd.str();
  const std::string under = std::string(kRemoteDesktopPath) + "/";
  if (!rd.ok() || path.size() <= under.size() || path.compare(0, under.size(), under) != 0) return std::nullopt;
  return path;
}

bus::Message remoteSessionCall(const std::string& path, const char* member) {
  return bus::Message::call(kRemoteDesktopName, path, "org.gnome.Mutter.RemoteDesktop.Session", member);
}

bus::Message remoteKeyCall(const std::string& path, uint16_t code, bool pressed) {
  bus::Message m = remoteSessionCall(path, "NotifyKeyboardKeycode");
  m.u32(code).boolean(pressed);
  return m;
}

// ---- systemd-logind

bus::Message sessionCall(const std::string& which) {
  bus::Message m = bus::Message::call(kLogind, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "GetSession");
  m.str(which);
  return m;
}

std::optional<std::string> sessionReply(const bus::Reply& rep) {
  if (rep.outcome != bus::Outcome::ok) return std::nullopt;
  bus::Reader rd(rep.message);
  if (rd.type() != DBUS_TYPE_OBJECT_PATH) return std::nullopt;
  std::string path = rd.str();
  if (!rd.ok()) return std::nullopt;
  return path;
}

bus::Message sessionPropertiesCall(const std::string& path) {
  bus::Message m = bus::Message::call(kLogind, path, DBUS_INTERFACE_PROPERTIES, "GetAll");
  m.str("org.freedesktop.login1.Session");
  return m;
}

namespace {

// One a{sv} entry's value into `s` when it is one of those read, in the
// type logind gives it; any other is passed over.
void readProperty(const std::string& key, bus::Reader& value, LoginSession* s) {
  switch (value.type()) {
    case DBUS_TYPE_BOOLEAN: {
      bool b = value.boolean();
      if (key == "Active") s->active = b;
      if (key == "Remote") s->remote = b;
      if (key == "LockedHint") s->locked = b;
      if (key == "IdleHint") s->idleHint = b;
      break;
    }
    case DBUS_TYPE_UINT64:
      if (key == "IdleSinceHint") s->idleSinceUs = value.u64();
      break;
    case DBUS_TYPE_STRING:
      if (key == "Name") s->name = value.str();
      if (key == "Id") s->id = value.str();
      break;
    case DBUS_TYPE_STRUCT:
      if (key == "User") {
        bus::Reader user = value.enter(DBUS_TYPE_STRUCT);
        if (user.type() == DBUS_TYPE_UINT32) s->uid = user.u32();
      }
      break;
    default: break;
  }
}

}  // namespace

std::optional<LoginSession> sessionPropertiesReply(const bus::Reply& rep) {
  if (rep.outcome != bus::Outcome::ok) return std::nullopt;
  bus::Reader rd(rep.message);
  if (rd.type() != DBUS_TYPE_ARRAY) return std::nullopt;
  bus::Reader dict = rd.enter(DBUS_TYPE_ARRAY);
  LoginSession s;
  // Every read below is of the type just seen: the readers stay good.
  while (dict.type() == DBUS_TYPE_DICT_ENTRY) {
    bus::Reader entry = dict.enter(DBUS_TYPE_DICT_ENTRY);
    if (entry.type() != DBUS_TYPE_STRING) continue;
    std::string key = entry.str();
    if (entry.type() != DBUS_TYPE_VARIANT) continue;
    bus::Reader value = entry.enter(DBUS_TYPE_VARIANT);
    readProperty(key, value, &s);
  }
  if (!rd.ok()) return std::nullopt;
  return s;
}

std::optional<LoginSession> loginSession(bus::Connection& c, const std::string& which) {
  std::optional<std::string> path = sessionReply(c.call(sessionCall(which), kLogindTimeoutMs));
  if (!path) return std::nullopt;
  return sessionPropertiesReply(c.call(sessionPropertiesCall(*path), kLogindTimeoutMs));
}

}  // namespace lnx::desktop
