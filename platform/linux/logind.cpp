// The login session's dictionary from systemd-logind on the system bus: the
// session logind picks for this process's user (GetSession("auto"): the
// process's own session, else the user's display session; a process in a
// user manager's scope, as desktop programs often are, has no own
// session), whether it is the
// active session of its seat (on the console) and whether its screen is
// locked (LockedHint). Without a system bus, logind or a session of ours
// there is no dictionary.
#include <dbus/dbus.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform.h"
#include "session_idle.h"

namespace {

constexpr int kCallTimeoutMs = 500;
constexpr int kBoundMs = 1500;  // the whole reading, connection included

// Sends a call and gives its reply, or null; frees the call.
DBusMessage* call(DBusConnection* bus, DBusMessage* msg) {
  if (!msg) return nullptr;
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, msg, kCallTimeoutMs, &error);
  dbus_message_unref(msg);
  dbus_error_free(&error);
  return reply;
}

std::optional<std::string> sessionPath(DBusConnection* bus) {
  DBusMessage* msg = dbus_message_new_method_call("org.freedesktop.login1", "/org/freedesktop/login1",
                                                  "org.freedesktop.login1.Manager", "GetSession");
  if (!msg) return std::nullopt;
  const char* which = "auto";
  dbus_message_append_args(msg, DBUS_TYPE_STRING, &which, DBUS_TYPE_INVALID);
  DBusMessage* reply = call(bus, msg);
  if (!reply) return std::nullopt;
  std::optional<std::string> out;
  DBusMessageIter it;
  if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_OBJECT_PATH) {
    const char* path = nullptr;
    dbus_message_iter_get_basic(&it, &path);
    if (path) out = path;
  }
  dbus_message_unref(reply);
  return out;
}

struct SessionRead {
  CFTypeRef dictionary;
  std::optional<lnx::logind::IdleHint> idle;
};

// The session's properties that the dictionary carries, and its idle hint,
// from GetAll.
SessionRead sessionDictionary(DBusConnection* bus, const std::string& path) {
  DBusMessage* msg = dbus_message_new_method_call("org.freedesktop.login1", path.c_str(),
                                                  "org.freedesktop.DBus.Properties", "GetAll");
  if (!msg) return {};
  const char* iface = "org.freedesktop.login1.Session";
  dbus_message_append_args(msg, DBUS_TYPE_STRING, &iface, DBUS_TYPE_INVALID);
  DBusMessage* reply = call(bus, msg);
  if (!reply) return {};
  bool active = false, remote = false, locked = false;
  std::optional<bool> idleHint;
  uint64_t idleSince = 0;
  std::optional<std::string> name, id;
  std::optional<int64_t> uid;
  DBusMessageIter it, dict;
  bool ok = dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY;
  if (ok) {
    dbus_message_iter_recurse(&it, &dict);
    for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
      DBusMessageIter entry, variant;
      dbus_message_iter_recurse(&dict, &entry);
      if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
      const char* key = nullptr;
      dbus_message_iter_get_basic(&entry, &key);
      if (!key || !dbus_message_iter_next(&entry) || dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT)
        continue;
      dbus_message_iter_recurse(&entry, &variant);
      int type = dbus_message_iter_get_arg_type(&variant);
      std::string k = key;
      if (type == DBUS_TYPE_BOOLEAN) {
        dbus_bool_t b = FALSE;
        dbus_message_iter_get_basic(&variant, &b);
        if (k == "Active") active = b;
        if (k == "Remote") remote = b;
        if (k == "LockedHint") locked = b;
        if (k == "IdleHint") idleHint = b;
      } else if (type == DBUS_TYPE_UINT64 && k == "IdleSinceHint") {
        dbus_uint64_t v = 0;
        dbus_message_iter_get_basic(&variant, &v);
        idleSince = v;
      } else if (type == DBUS_TYPE_STRING && (k == "Name" || k == "Id")) {
        const char* s = nullptr;
        dbus_message_iter_get_basic(&variant, &s);
        if (s) (k == "Name" ? name : id) = s;
      } else if (type == DBUS_TYPE_STRUCT && k == "User") {
        DBusMessageIter user;
        dbus_message_iter_recurse(&variant, &user);
        if (dbus_message_iter_get_arg_type(&user) == DBUS_TYPE_UINT32) {
          dbus_uint32_t u = 0;
          dbus_message_iter_get_basic(&user, &u);
          uid = u;
        }
      }
    }
  }
  dbus_message_unref(reply);
  if (!ok) return {};
  SessionRead read;
  if (idleHint) read.idle = lnx::logind::IdleHint{*idleHint, idleSince};
  auto out = std::make_shared<CFValue>();
  out->kind = CFKind::dictionary;
  // On the console: the active session of its seat, not a remote one.
  out->dictionary.emplace_back("kCGSSessionOnConsoleKey", CFBooleanCreate(active && !remote));
  out->dictionary.emplace_back("CGSSessionScreenIsLocked", CFBooleanCreate(locked));
  if (name) out->dictionary.emplace_back("kCGSSessionUserNameKey", CFStringCreate(*name));
  if (uid) out->dictionary.emplace_back("kCGSSessionUserIDKey", CFNumberCreateInt(*uid));
  if (id) out->dictionary.emplace_back("kCGSSessionIDKey", CFStringCreate(*id));
  read.dictionary = out;
  return read;
}

}  // namespace

namespace {

SessionRead readSession() {
  DBusError error;
  dbus_error_init(&error);
  // A private connection: closed here, shared with nobody.
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
  dbus_error_free(&error);
  if (!bus) return {};
  dbus_connection_set_exit_on_disconnect(bus, FALSE);
  SessionRead out;
  if (auto path = sessionPath(bus)) out = sessionDictionary(bus, *path);
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  return out;
}

struct Reading {
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  SessionRead read;
};

// Connecting to the system bus has no timeout of its own (a stopped bus
// daemon holds it at the handshake): the reading runs on a thread of its
// own, left behind when it does not finish within the bound.
SessionRead readBounded() {
  auto reading = std::make_shared<Reading>();
  std::thread([reading] {
    SessionRead r = readSession();
    std::lock_guard lock(reading->m);
    reading->read = std::move(r);
    reading->finished = true;
    reading->cv.notify_all();
  }).detach();
  std::unique_lock lock(reading->m);
  if (!reading->cv.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return reading->finished; }))
    return {};
  return reading->read;
}

}  // namespace

CFTypeRef CGSessionCopyCurrentDictionary() { return readBounded().dictionary; }

std::optional<lnx::logind::IdleHint> lnx::logind::idleHint() { return readBounded().idle; }
