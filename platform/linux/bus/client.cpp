// The D-Bus client: messages, checked readers and pipelined batches.
#include "bus/client.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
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

namespace {

constexpr char kByteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 'l' : 'B';

void pad(std::string& s, size_t n) { s.resize((s.size() + n - 1) / n * n, '\0'); }

void put32(std::string& s, uint32_t v) {
  pad(s, 4);
  char b[4];
  std::memcpy(b, &v, 4);
  s.append(b, 4);
}

void putString(std::string& s, const std::string& v) {  // s or o
  put32(s, static_cast<uint32_t>(v.size()));
  s += v;
  s += '\0';
}

// A header field: (code, variant of `type`).
void putField(std::string& h, char code, char type, const std::string& v) {
  pad(h, 8);
  h += code;
  h += '\1';
  h += type;
  h += '\0';
  if (type == 'g') {
    h += static_cast<char>(v.size());
    h += v;
    h += '\0';
  } else {
    putString(h, v);
  }
}

}  // namespace

Message Message::call(const std::string& dest, const std::string& path, const char* iface,
                      const char* member) {
  // libdbus checks names and paths and aborts on invalid ones, and the bus
  // drops a client that sends them: what comes from an application is
  // checked here first, and so are the names of ours.
  if (!dbus_validate_bus_name(dest.c_str(), nullptr) || !dbus_validate_path(path.c_str(), nullptr) ||
      !iface || !member || !dbus_validate_interface(iface, nullptr) || !dbus_validate_member(member, nullptr))
    return {};
  Message m;
  m.call_ = std::make_shared<Call>();
  m.call_->dest = dest;
  m.call_->path = path;
  m.call_->iface = iface;
  m.call_->member = member;
  return m;
}

std::string Message::destination() const {
  if (call_) return call_->dest;
  const char* d = m_ ? dbus_message_get_destination(m_.get()) : nullptr;
  return d ? d : "";
}

// The libdbus message of a call built here, made once; the call's own form
// is dropped (what is appended from now on goes through libdbus).
void Message::materialize() const {
  if (!call_) return;
  std::shared_ptr<Call> c = std::move(call_);
  call_.reset();
  DBusMessage* m = dbus_message_new_method_call(c->dest.c_str(), c->path.c_str(), c->iface.c_str(), c->member.c_str());
  if (!m) return;
  std::shared_ptr<DBusMessage> owned(m, dbus_message_unref);
  DBusMessageIter it;
  dbus_message_iter_init_append(m, &it);
  size_t at = 0;
  auto word = [&] {
    at = (at + 3) & ~size_t{3};
    uint32_t v = 0;
    std::memcpy(&v, c->body.data() + at, 4);
    at += 4;
    return v;
  };
  for (char t : c->signature) {
    bool ok = false;
    if (t == 's') {
      uint32_t n = word();
      std::string v = c->body.substr(at, n);
      at += n + 1;
      const char* p = v.c_str();
      ok = dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &p);
    } else if (t == 'i' || t == 'u') {
      uint32_t v = word();
      ok = dbus_message_iter_append_basic(&it, t == 'i' ? DBUS_TYPE_INT32 : DBUS_TYPE_UINT32, &v);
    }
    if (!ok) return;
  }
  m_ = std::move(owned);
}

DBusMessage* Message::get() const {
  materialize();
  return m_.get();
}

DBusMessageIter* Message::appender() {
  materialize();
  if (!m_) return nullptr;
  if (!appending_) {
    dbus_message_iter_init_append(m_.get(), &it_);
    appending_ = true;
  }
  return &it_;
}

std::string Message::wire(uint32_t serial) const {
  if (!call_) return {};
  const Call& c = *call_;
  std::string h;
  h.reserve(64 + c.dest.size() + c.path.size() + c.iface.size() + c.member.size() + c.body.size());
  h += kByteOrder;
  h += '\1';  // a method call
  h += '\0';  // no flags: a reply is wanted
  h += '\1';  // the protocol's version
  put32(h, static_cast<uint32_t>(c.body.size()));
  put32(h, serial);
  put32(h, 0);  // the fields' length, below
  putField(h, 1, 'o', c.path);
  putField(h, 6, 's', c.dest);
  putField(h, 2, 's', c.iface);
  putField(h, 3, 's', c.member);
  if (!c.signature.empty()) putField(h, 8, 'g', c.signature);
  uint32_t fields = static_cast<uint32_t>(h.size() - 16);
  std::memcpy(&h[12], &fields, 4);
  pad(h, 8);
  h += c.body;
  return h;
}

Message& Message::str(const std::string& s) {
  // Strings must be valid UTF-8 without NUL, or libdbus refuses (and warns)
  // and the bus drops the sender.
  const char* v = s.c_str();
  bool valid = dbus_validate_utf8(v, nullptr) && s.size() == std::strlen(v);
  if (call_ && valid && call_->signature.size() < 200) {
    call_->signature += 's';
    putString(call_->body, s);
    return *this;
  }
  if (auto* it = appender(); it && (!valid || !dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &v))) m_.reset();
  return *this;
}

Message& Message::i32(int32_t v) {
  if (call_ && call_->signature.size() < 200) {
    call_->signature += 'i';
    put32(call_->body, static_cast<uint32_t>(v));
    return *this;
  }
  dbus_int32_t x = v;
  if (auto* it = appender(); it && !dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &x)) m_.reset();
  return *this;
}

Message& Message::u32(uint32_t v) {
  if (call_ && call_->signature.size() < 200) {
    call_->signature += 'u';
    put32(call_->body, v);
    return *this;
  }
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
  // (libdbus sends it: the authentication runs on its first write.)
  if (!hello || !dbus_connection_send(c, hello.get(), nullptr)) return nullptr;
  ++conn->sent_;
  return conn;
}

Connection::~Connection() {
  if (c_) {
    dbus_connection_close(c_);
    dbus_connection_unref(c_);
  }
}

uint32_t Connection::send(const Message& m) { return sendAll({m}).front(); }

// libdbus writes every message with a system call of its own; a batch of a
// hundred small calls then costs a hundred wake-ups of the bus daemon. The
// calls of a batch are marshalled here and written to the socket together,
// with serials of a range libdbus never reaches, once libdbus has nothing
// queued (so the order on the wire is the order of sending). A message sent
// before keeps its serial and goes through libdbus.
std::vector<uint32_t> Connection::sendAll(const std::vector<Message>& msgs) {
  std::vector<uint32_t> serials(msgs.size(), 0);
  std::string wire;
  std::vector<std::pair<size_t, size_t>> ends;  // (message index, end of its bytes in `wire`)
  auto flushWire = [&] {
    size_t written = writeAll(wire);
    for (const auto& [i, end] : ends) {
      if (end > written) {
        serials[i] = 0;
      } else {
        ++sent_;
      }
    }
    wire.clear();
    ends.clear();
  };
  int fd = -1;
  bool direct = !broken_ && dbus_connection_get_is_authenticated(c_) && dbus_connection_get_socket(c_, &fd) && fd >= 0;
  if (direct && dbus_connection_has_messages_to_send(c_)) dbus_connection_flush(c_);
  for (size_t i = 0; i < msgs.size(); ++i) {
    if (!msgs[i] || broken_) continue;
    if (direct) {
      uint32_t serial = nextSerial();
      std::string built = msgs[i].wire(serial);
      if (!built.empty()) {
        wire += built;
        serials[i] = serial;
        ends.emplace_back(i, wire.size());
        continue;
      }
    }
    DBusMessage* m = msgs[i].get();
    if (!m) continue;
    if (!direct || dbus_message_get_serial(m) != 0) {
      flushWire();
      dbus_uint32_t serial = 0;
      if (dbus_connection_send(c_, m, &serial)) {
        serials[i] = serial;
        ++sent_;
      }
      continue;
    }
    uint32_t serial = nextSerial();
    dbus_message_set_serial(m, serial);
    char* bytes = nullptr;
    int size = 0;
    if (!dbus_message_marshal(m, &bytes, &size)) continue;
    wire.append(bytes, static_cast<size_t>(size));
    dbus_free(bytes);
    serials[i] = serial;
    ends.emplace_back(i, wire.size());
  }
  flushWire();
  return serials;
}

// Writes `bytes` to the connection's socket (non-blocking), waiting for
// room up to the bound; how many were written. A write that stops inside a
// message leaves the stream unusable: the connection counts as broken.
size_t Connection::writeAll(const std::string& bytes) {
  if (bytes.empty()) return 0;
  int fd = -1;
  if (!dbus_connection_get_socket(c_, &fd) || fd < 0) return 0;
  size_t done = 0;
  uint64_t deadline = nowMs() + kWriteBoundMs;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    uint64_t now = nowMs();
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && now < deadline) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, static_cast<int>(deadline - now));
      continue;
    }
    break;
  }
  if (done < bytes.size()) broken_ = true;
  return done;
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
  return batch(calls, timeoutMs, nullptr);
}

std::vector<Reply> Connection::batch(const std::vector<Message>& calls, int timeoutMs,
                                     const std::function<int()>& more) {
  std::vector<Reply> out(calls.size());
  std::map<uint32_t, size_t> waiting;  // serial -> index
  std::vector<uint64_t> deadline(calls.size(), 0);
  timeoutMs = std::max(timeoutMs, 1);
  std::vector<uint32_t> serials = sendAll(calls);
  uint64_t sentAt = nowMs();
  for (size_t i = 0; i < calls.size(); ++i) {
    if (!serials[i]) continue;  // stays `failed`
    waiting[serials[i]] = i;
    deadline[i] = sentAt + static_cast<uint64_t>(timeoutMs);
  }
  while (!waiting.empty()) {
    if (broken_ || !dbus_connection_get_is_connected(c_)) {
      for (auto& [serial, i] : waiting) out[i].outcome = Outcome::gone;
      break;
    }
    // Replies already read come first; then wait for the socket until the
    // earliest deadline still open.
    DBusMessage* m = dbus_connection_pop_message(c_);
    if (m) note(m);
    if (!m) {
      uint64_t now = nowMs(), first = UINT64_MAX;
      if (more && std::any_of(waiting.begin(), waiting.end(), [&](const auto& w) { return deadline[w.second] <= now; }))
        if (int extra = more(); extra > 0)
          for (auto& [serial, i] : waiting) deadline[i] = std::max(deadline[i], now + static_cast<uint64_t>(extra));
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

void Connection::note(DBusMessage* m) {
  ++received_;
  if (heard_.empty()) return;
  const char* sender = dbus_message_get_sender(m);
  if (!sender) return;
  if (auto it = heard_.find(sender); it != heard_.end()) it->second = received_;
}

bool Connection::heardSince(const std::string& sender, uint64_t mark) {
  kept(0);
  auto it = heard_.find(sender);
  return it != heard_.end() && it->second > mark;
}

bool Connection::keepIfAsked(DBusMessage* m) {
  int type = dbus_message_get_type(m);
  if (keepIface_.empty() || (type != DBUS_MESSAGE_TYPE_SIGNAL && type != DBUS_MESSAGE_TYPE_METHOD_CALL)) return false;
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
      note(m);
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
