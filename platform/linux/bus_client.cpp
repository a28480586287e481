// The D-Bus client: messages, checked readers and pipelined batches.
#include "bus_client.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstring>

// libdbus-1.a refers to systemd's socket activation (sd_listen_fds,
// sd_is_socket) only from its server side, which a client never runs: these
// stand-ins let the static library link without libsystemd (and its
// libgcrypt, liblzma, libzstd...). They answer "no sockets passed".
extern "C" int sd_listen_fds(int /*unset_environment*/) { return 0; }
extern "C" int sd_is_socket(int /*fd*/, int /*family*/, int /*type*/, int /*listening*/) { return 0; }

namespace lnx::bus {

namespace {

uint64_t nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace

Outcome outcomeOfErrorName(const char* name) {
  if (!name) return Outcome::failed;
  static const std::pair<const char*, Outcome> kNames[] = {
      {DBUS_ERROR_UNKNOWN_METHOD, Outcome::missing},
      {DBUS_ERROR_UNKNOWN_OBJECT, Outcome::missing},
      {DBUS_ERROR_UNKNOWN_INTERFACE, Outcome::missing},
      {DBUS_ERROR_UNKNOWN_PROPERTY, Outcome::missing},
      {DBUS_ERROR_NOT_SUPPORTED, Outcome::missing},
      {DBUS_ERROR_NO_REPLY, Outcome::timeout},
      {DBUS_ERROR_TIMEOUT, Outcome::timeout},
      {DBUS_ERROR_SERVICE_UNKNOWN, Outcome::gone},
      {DBUS_ERROR_NAME_HAS_NO_OWNER, Outcome::gone},
      {DBUS_ERROR_DISCONNECTED, Outcome::gone},
      {DBUS_ERROR_NO_SERVER, Outcome::gone},
  };
  for (const auto& [n, o] : kNames)
    if (std::strcmp(n, name) == 0) return o;
  return Outcome::failed;
}

// ---- messages

Message Message::call(const std::string& dest, const std::string& path, const char* iface,
                      const char* member) {
  // libdbus checks names and paths and aborts on invalid ones; what comes
  // from an application is checked here first.
  if (!dbus_validate_bus_name(dest.c_str(), nullptr) || !dbus_validate_path(path.c_str(), nullptr)) return {};
  return Message(dbus_message_new_method_call(dest.c_str(), path.c_str(), iface, member));
}

DBusMessageIter* Message::appender() {
  if (!m_) return nullptr;
  if (!appending_) {
    dbus_message_iter_init_append(m_.get(), &it_);
    appending_ = true;
  }
  return &it_;
}

Message& Message::str(const std::string& s) {
  const char* v = s.c_str();
  // Strings must be valid UTF-8 without NUL, or libdbus refuses (and warns).
  if (auto* it = appender();
      it && (!dbus_validate_utf8(v, nullptr) || s.size() != std::strlen(v) ||
             !dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &v)))
    m_.reset();
  return *this;
}

Message& Message::i32(int32_t v) {
  dbus_int32_t x = v;
  if (auto* it = appender(); it && !dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &x)) m_.reset();
  return *this;
}

Message& Message::u32(uint32_t v) {
  dbus_uint32_t x = v;
  if (auto* it = appender(); it && !dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &x)) m_.reset();
  return *this;
}

Message& Message::boolean(bool v) {
  dbus_bool_t x = v ? TRUE : FALSE;
  if (auto* it = appender(); it && !dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &x)) m_.reset();
  return *this;
}

// ---- readers

Reader::Reader(const Message& m) {
  valid_ = m.get() && dbus_message_iter_init(m.get(), &it_);
  // A reply without arguments reads as at its end; asking a value of it is bad.
}

std::string Reader::str() {
  int t = type();
  if (t != DBUS_TYPE_STRING && t != DBUS_TYPE_OBJECT_PATH && t != DBUS_TYPE_SIGNATURE) {
    bad();
    return {};
  }
  const char* v = nullptr;
  dbus_message_iter_get_basic(&it_, &v);
  dbus_message_iter_next(&it_);
  return v ? v : "";
}

int32_t Reader::i32() {
  if (type() != DBUS_TYPE_INT32) {
    bad();
    return 0;
  }
  dbus_int32_t v = 0;
  dbus_message_iter_get_basic(&it_, &v);
  dbus_message_iter_next(&it_);
  return v;
}

uint64_t Reader::u64() {
  if (type() != DBUS_TYPE_UINT64) {
    bad();
    return 0;
  }
  dbus_uint64_t v = 0;
  dbus_message_iter_get_basic(&it_, &v);
  dbus_message_iter_next(&it_);
  return v;
}

uint32_t Reader::u32() {
  if (type() != DBUS_TYPE_UINT32) {
    bad();
    return 0;
  }
  dbus_uint32_t v = 0;
  dbus_message_iter_get_basic(&it_, &v);
  dbus_message_iter_next(&it_);
  return v;
}

bool Reader::boolean() {
  if (type() != DBUS_TYPE_BOOLEAN) {
    bad();
    return false;
  }
  dbus_bool_t v = false;
  dbus_message_iter_get_basic(&it_, &v);
  dbus_message_iter_next(&it_);
  return v;
}

double Reader::dbl() {
  if (type() != DBUS_TYPE_DOUBLE) {
    bad();
    return 0;
  }
  double v = 0;
  dbus_message_iter_get_basic(&it_, &v);
  dbus_message_iter_next(&it_);
  return v;
}

Reader Reader::enter(int containerType) {
  Reader inner;
  inner.shared_ok_ = shared_ok_;
  if (type() != containerType) {
    bad();
    inner.ok_ = false;
    return inner;
  }
  dbus_message_iter_recurse(&it_, &inner.it_);
  inner.valid_ = true;
  dbus_message_iter_next(&it_);
  return inner;
}

void Reader::skip() {
  if (type() == DBUS_TYPE_INVALID) {
    bad();
    return;
  }
  dbus_message_iter_next(&it_);
}

// ---- connections

std::unique_ptr<Connection> Connection::open(const std::string& address) {
  // An autolaunch address would start a bus of its own: never.
  if (address.empty() || address.find("autolaunch:") != std::string::npos) return nullptr;
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* c = dbus_connection_open_private(address.c_str(), &err);
  dbus_error_free(&err);
  if (!c) return nullptr;
  dbus_connection_set_exit_on_disconnect(c, false);
  std::unique_ptr<Connection> conn(new Connection(c));
  // Hello first; its reply (the unique name) is not needed, and the bus
  // handles what follows only after it.
  Message hello(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"));
  if (!hello || !conn->send(hello)) return nullptr;
  return conn;
}

Connection::~Connection() {
  if (c_) {
    dbus_connection_close(c_);
    dbus_connection_unref(c_);
  }
}

uint32_t Connection::send(const Message& m) {
  if (!m) return 0;
  dbus_uint32_t serial = 0;
  if (!dbus_connection_send(c_, m.get(), &serial)) return 0;
  ++sent_;
  return serial;
}

Reply Connection::replyOf(DBusMessage* m) const {
  Reply r;
  r.message = Message(m);
  if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_ERROR)
    r.outcome = outcomeOfErrorName(dbus_message_get_error_name(m));
  else
    r.outcome = Outcome::ok;
  if (r.outcome != Outcome::ok) r.message = Message();
  return r;
}

std::vector<Reply> Connection::batch(const std::vector<Message>& calls, int timeoutMs) {
  std::vector<Reply> out(calls.size());
  std::map<uint32_t, size_t> waiting;  // serial -> index
  std::vector<uint64_t> deadline(calls.size(), 0);
  timeoutMs = std::max(timeoutMs, 1);
  for (size_t i = 0; i < calls.size(); ++i) {
    uint32_t serial = send(calls[i]);
    if (!serial) continue;  // stays `failed`
    waiting[serial] = i;
    deadline[i] = nowMs() + static_cast<uint64_t>(timeoutMs);
  }
  while (!waiting.empty()) {
    if (!dbus_connection_get_is_connected(c_)) {
      for (auto& [serial, i] : waiting) out[i].outcome = Outcome::gone;
      break;
    }
    // Replies already read come first; then wait for the socket until the
    // earliest deadline still open.
    DBusMessage* m = dbus_connection_pop_message(c_);
    if (!m) {
      uint64_t now = nowMs(), first = UINT64_MAX;
      for (auto it = waiting.begin(); it != waiting.end();) {
        if (deadline[it->second] <= now) {
          out[it->second].outcome = Outcome::timeout;
          it = waiting.erase(it);
        } else {
          first = std::min(first, deadline[it->second]);
          ++it;
        }
      }
      if (waiting.empty()) break;
      dbus_connection_read_write(c_, static_cast<int>(first - now));
      continue;
    }
    int type = dbus_message_get_type(m);
    if (type != DBUS_MESSAGE_TYPE_METHOD_RETURN && type != DBUS_MESSAGE_TYPE_ERROR) {
      if (!keepIfAsked(m)) dbus_message_unref(m);
      continue;
    }
    uint32_t to = dbus_message_get_reply_serial(m);
    if (auto it = waiting.find(to); it != waiting.end()) {
      out[it->second] = replyOf(m);
      out[it->second].keptBefore = kept_.size();
      waiting.erase(it);
    } else if (auto late = late_.find(to); late != late_.end()) {
      auto fn = std::move(late->second);
      late_.erase(late);
      fn(replyOf(m));
    } else {
      dbus_message_unref(m);
    }
  }
  return out;
}

bool Connection::keepIfAsked(DBusMessage* m) {
  if (keepIface_.empty() || dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_SIGNAL) return false;
  const char* iface = dbus_message_get_interface(m);
  if (!iface || keepIface_ != iface) return false;
  kept_.emplace_back(m);
  return true;
}

const std::vector<Message>& Connection::kept(int waitMs) {
  uint64_t deadline = nowMs() + static_cast<uint64_t>(std::max(waitMs, 0));
  for (bool last = false;;) {
    // What was read already first, then the socket until the deadline.
    while (DBusMessage* m = dbus_connection_pop_message(c_)) {
      if (keepIfAsked(m)) continue;
      // A late reply still goes where it was wanted.
      uint32_t to = dbus_message_get_reply_serial(m);
      if (auto late = late_.find(to); to && late != late_.end()) {
        auto fn = std::move(late->second);
        late_.erase(late);
        fn(replyOf(m));
      } else {
        dbus_message_unref(m);
      }
    }
    uint64_t now = nowMs();
    if (last || !dbus_connection_get_is_connected(c_)) return kept_;
    // Past the deadline the socket is still read once, without waiting.
    last = now >= deadline;
    dbus_connection_read_write(c_, last ? 0 : static_cast<int>(deadline - now));
  }
}

}  // namespace lnx::bus
