// The login session's dictionary from systemd-logind on the system bus: the
// session logind picks for this process's user (GetSession("auto"): the
// process's own session, else the user's display session; a process in a
// user manager's scope, as desktop programs often are, has no own
// session), whether it is the
// active session of its seat (on the console) and whether its screen is
// locked (LockedHint). Without a system bus, logind or a session of ours
// there is no dictionary.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bus/client.h"
#include "bus/desktop_calls.h"
#include "platform.h"
#include "session_idle.h"

namespace {

constexpr int kBoundMs = 1500;  // the whole reading, connection included
// Where the system bus is when the environment names none, as libdbus has it.
constexpr const char* kSystemBusDefault = "unix:path=/run/dbus/system_bus_socket";

struct SessionRead {
  CFTypeRef dictionary;
  std::optional<lnx::logind::IdleHint> idle;
};

// The properties that the dictionary carries, and the idle hint.
SessionRead sessionRead(const lnx::desktop::LoginSession& s) {
  SessionRead read;
  if (s.idleHint) read.idle = lnx::logind::IdleHint{*s.idleHint, s.idleSinceUs};
  auto out = std::make_shared<CFValue>();
  out->kind = CFKind::dictionary;
  // On the console: the active session of its seat, not a remote one.
  out->dictionary.emplace_back("kCGSSessionOnConsoleKey", CFBooleanCreate(s.active && !s.remote));
  out->dictionary.emplace_back("CGSSessionScreenIsLocked", CFBooleanCreate(s.locked));
  if (s.name) out->dictionary.emplace_back("kCGSSessionUserNameKey", CFStringCreate(*s.name));
  if (s.uid) out->dictionary.emplace_back("kCGSSessionUserIDKey", CFNumberCreateInt(*s.uid));
  if (s.id) out->dictionary.emplace_back("kCGSSessionIDKey", CFStringCreate(*s.id));
  read.dictionary = out;
  return read;
}

SessionRead readSession() {
  const char* env = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  // A private connection: closed here, shared with nobody.
  std::unique_ptr<lnx::bus::Connection> bus = lnx::bus::Connection::open(env ? env : kSystemBusDefault);
  if (!bus) return {};
  std::optional<lnx::desktop::LoginSession> s = lnx::desktop::loginSession(*bus, "auto");
  return s ? sessionRead(*s) : SessionRead{};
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
