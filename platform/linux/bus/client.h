// The D-Bus client under the accessibility layer: messages, checked readers
// of replies, and pipelined batches of calls with a deadline of their own per
// call. It knows nothing of AT-SPI2 roles or toolkits.
//
// Built on libdbus-1 (linked statically), used only for its connection,
// authentication and message (de)marshalling: every wait is our own, so a
// batch of calls sent together keeps each call's timeout exact.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lnx::bus {

// What happened to a call, decided by what was seen (the error's name, a
// deadline that passed, a reply that did not read), never by message text.
enum class Outcome : uint8_t {
  ok,
  missing,    // a quick error: no such object, interface, method or property
  gone,       // the peer left the bus or the connection closed
  timeout,    // no reply within the call's timeout
  malformed,  // a reply of another signature than asked, or truncated
  failed,     // any other error reply, or a call that could not be sent
};

// The outcome an error reply's name stands for.
Outcome outcomeOfErrorName(const char* name);

// A message being built (a method call) or received (a reply).
//
// A call of string and integer arguments is built here, not by libdbus
// (whose every appended argument rewrites the header, some thousands of
// instructions each), and marshalled straight onto the wire when sent; it
// becomes a libdbus message only when asked for one (get(), appender()).
class Message {
 public:
  Message() = default;
  explicit Message(DBusMessage* m) {
    if (m) m_.reset(m, dbus_message_unref);
  }
  static Message call(const std::string& dest, const std::string& path, const char* iface,
                      const char* member);
  DBusMessage* get() const;
  explicit operator bool() const { return m_ != nullptr || call_ != nullptr; }
  // The destination of a call (empty when none), without making a libdbus message of it.
  std::string destination() const;

  // Appending arguments in order; a failed append leaves the message unusable.
  Message& str(const std::string& s);
  Message& i32(int32_t v);
  Message& u32(uint32_t v);
  Message& boolean(bool v);
  DBusMessageIter* appender();  // for structured arguments (arrays, structs)

  // The call as it goes on the wire with `serial`; empty when it is not a
  // call built here (or a libdbus message was made of it).
  std::string wire(uint32_t serial) const;

  // A call built here: its header fields and arguments.
  struct Call {
    std::string dest, path, iface, member;
    std::string signature;
    std::string body;  // marshalled in this machine's byte order
  };

 private:
  void materialize() const;
  mutable std::shared_ptr<DBusMessage> m_;
  mutable std::shared_ptr<Call> call_;
  DBusMessageIter it_{};
  bool appending_ = false;
};

// A checked reader of a reply's arguments: a value of another type than asked
// (or past the end) marks the reader bad and reads as zero or empty. Callers
// read what they expect and check ok() once at the end.
class Reader {
 public:
  Reader() = default;
  explicit Reader(const Message& m);
  bool ok() const { return ok_ && *shared_ok_; }
  bool atEnd() const { return !valid_ || dbus_message_iter_get_arg_type(const_cast<DBusMessageIter*>(&it_)) == DBUS_TYPE_INVALID; }
  int type() const { return valid_ ? dbus_message_iter_get_arg_type(const_cast<DBusMessageIter*>(&it_)) : DBUS_TYPE_INVALID; }

  std::string str();     // s, o or g
  int32_t i32();
  uint32_t u32();
  uint64_t u64();
  bool boolean();
  double dbl();
  Reader enter(int containerType);  // the contents of an array, struct, variant or dict entry
  void skip();

 private:
  void bad() { *shared_ok_ = false; ok_ = false; }
  DBusMessageIter it_{};
  bool valid_ = false;
  bool ok_ = true;
  std::shared_ptr<bool> shared_ok_ = std::make_shared<bool>(true);  // shared with nested readers
};

struct Reply {
  Outcome outcome = Outcome::failed;
  Message message;  // the reply (a method return) when ok
  size_t keptBefore = 0;  // how many kept signals had arrived before it
};

// A private connection to one bus. Everything is sent and awaited here, in
// one thread; replies nobody waits for are dropped, and so are signals
// except those of the interface asked to be kept.
class Connection {
 public:
  // Opens `address` and says Hello without waiting for the answer (the bus
  // answers it before anything sent after it). Null when it cannot connect.
  // Addresses that would start a bus (autolaunch:) are refused.
  static std::unique_ptr<Connection> open(const std::string& address);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Sends every call at once and waits for their replies, each until its own
  // deadline (sent + timeoutMs). Replies come back in the order of `calls`.
  std::vector<Reply> batch(const std::vector<Message>& calls, int timeoutMs);
  // The same, but a call whose deadline passed is waited for on while
  // `more` answers a further wait in milliseconds (asked each time a
  // deadline passes; 0 ends the wait): an application busy with what it
  // was sent answers late, and a call sent again would only queue behind.
  std::vector<Reply> batch(const std::vector<Message>& calls, int timeoutMs, const std::function<int()>& more);
  Reply call(const Message& m, int timeoutMs) { return batch({m}, timeoutMs).front(); }

  // A reply to `serial` that comes after its call timed out still goes to
  // `late` when a later batch sees it.
  void keepLate(uint32_t serial, std::function<void(Reply)> late) { late_[serial] = std::move(late); }
  // Sends one call without waiting; its serial, or 0.
  uint32_t send(const Message& m);
  // Sends every call at once (one write for those not sent before); their
  // serials, 0 for those not sent.
  std::vector<uint32_t> sendAll(const std::vector<Message>& msgs);
  // The number of messages this connection has sent (for the benchmark's counts).
  uint64_t sent() const { return sent_; }

  // Messages received so far, counted: a mark to compare heardSince with.
  uint64_t received() const { return received_; }
  // From now on, notes when a message from `sender` (a unique name) comes.
  void watch(const std::string& sender) { heard_.emplace(sender, 0); }
  // Whether a message from a watched `sender` came after `mark`, once
  // what the socket holds now is read (without waiting).
  bool heardSince(const std::string& sender, uint64_t mark);

  // From now on, signals of `iface` (which the bus must also be asked for,
  // with AddMatch) and calls to it are kept in the order they arrive, among
  // the replies: a reply records how many had come before it.
  void keepSignals(const std::string& iface) { keepIface_ = iface; }
  // The signals kept so far, after reading for up to `waitMs` what the
  // socket brings.
  const std::vector<Message>& kept(int waitMs = 0);

 private:
  explicit Connection(DBusConnection* c) : c_(c) {}
  Reply replyOf(DBusMessage* m) const;
  size_t writeAll(const std::string& bytes);
  uint32_t nextSerial() {
    uint32_t s = nextSerial_++;
    if (nextSerial_ == 0) nextSerial_ = kDirectSerials;
    return s;
  }
  DBusConnection* c_ = nullptr;
  // Serials of the calls written here, far above libdbus's own (it counts
  // from 1, one a message it sends).
  static constexpr uint32_t kDirectSerials = 0x40000000u;
  static constexpr uint64_t kWriteBoundMs = 2000;
  uint32_t nextSerial_ = kDirectSerials;
  bool broken_ = false;  // a write stopped inside a message
  // Keeps `m` when it is a signal asked for; true when it was one.
  bool keepIfAsked(DBusMessage* m);
  // Counts `m` and notes it when its sender is watched.
  void note(DBusMessage* m);
  std::map<uint32_t, std::function<void(Reply)>> late_;
  uint64_t sent_ = 0;
  uint64_t received_ = 0;
  std::map<std::string, uint64_t> heard_;  // watched sender -> mark of its last message
  std::string keepIface_;
  std::vector<Message> kept_;
};

}  // namespace lnx::bus
