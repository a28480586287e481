// The desktop's own services, each call built and its reply decoded once:
// the session bus daemon's names, Mutter's interfaces on the session bus
// and systemd-logind on the system bus. Nothing of AT-SPI2 (atspi/calls.h).
//
// Each call comes as its message (xxxCall), the decoder of its reply
// (xxxReply: plain values, nothing where the reply is an error or does not
// read as its signature says) and, where one call is all it takes, the call
// itself on a connection the caller owns (the session bus: sessionBus(),
// atspi/core.cpp; the system bus: logind.cpp's own), with its own timeout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bus/client.h"

namespace lnx::desktop {

// ---- the session bus daemon

bus::Message nameHasOwnerCall(const std::string& name);
std::optional<bool> nameHasOwnerReply(const bus::Reply& rep);
// Those of `names` that have an owner now, in their order; one batch.
std::vector<std::string> ownedNames(bus::Connection& c, const std::vector<std::string>& names);

// RequestName without queueing: whether this connection now owns `name`.
bus::Message requestNameCall(const std::string& name);
bool requestNameReply(const bus::Reply& rep);
// GetNameOwner: the unique name owning `name`.
bus::Message nameOwnerCall(const std::string& name);
std::optional<std::string> nameOwnerReply(const bus::Reply& rep);

// A method call another client made to this connection (kept by
// Connection::keepSignals): its sender, member and first argument when that
// is a string; nothing for a message that is no call.
struct IncomingCall {
  std::string sender, member;
  std::optional<std::string> text;
};
std::optional<IncomingCall> incomingCall(const bus::Message& m);
// The empty reply to such a call.
bus::Message emptyReturn(const bus::Message& call);

// ---- KWin: its Scripting interface (org.kde.KWin /Scripting)

bus::Message kwinScriptingCall(const char* member);

// ---- Mutter (org.gnome.Mutter.*): one service per interface, each at its
// own object

bus::Message mutterCall(const char* service, const char* path, const char* iface, const char* member);

// DisplayConfig GetCurrentState: its logical monitors, in the order given.
inline constexpr const char* kDisplayConfigName = "org.gnome.Mutter.DisplayConfig";
struct LogicalMonitor {
  int32_t x = 0, y = 0;  // the corner, in the compositor's logical space
  double scale = 1;
  uint32_t transform = 0;
  bool primary = false;
};
bus::Message displayStateCall();
// The first 64 logical monitors (none: a reply with no monitors).
std::optional<std::vector<LogicalMonitor>> displayStateReply(const bus::Reply& rep);
std::optional<std::vector<LogicalMonitor>> displayState(bus::Connection& c);

// IdleMonitor GetIdletime of the core monitor (every device), milliseconds.
bus::Message idletimeCall();
std::optional<uint64_t> idletimeReply(const bus::Reply& rep);
std::optional<uint64_t> idletime(bus::Connection& c);

// RemoteDesktop: CreateSession, and a session's Start, Stop and
// NotifyKeyboardKeycode(u Linux key code, b pressed).
inline constexpr const char* kRemoteDesktopName = "org.gnome.Mutter.RemoteDesktop";
bus::Message remoteDesktopCreateCall();
// The session's path, when the reply names one of RemoteDesktop's own.
std::optional<std::string> remoteDesktopCreateReply(const bus::Reply& rep);
bus::Message remoteSessionCall(const std::string& path, const char* member);
bus::Message remoteKeyCall(const std::string& path, uint16_t code, bool pressed);

// ---- systemd-logind (org.freedesktop.login1, the system bus)

// Manager GetSession: the session's object path.
bus::Message sessionCall(const std::string& which);
std::optional<std::string> sessionReply(const bus::Reply& rep);

// The Session properties that are read (Properties GetAll); what the reply
// leaves out (or gives in another type) stays as here.
struct LoginSession {
  bool active = false, remote = false, locked = false;  // Active, Remote, LockedHint
  std::optional<bool> idleHint;                         // IdleHint
  uint64_t idleSinceUs = 0;                             // IdleSinceHint; 0: not given
  std::optional<std::string> name, id;                  // Name, Id
  std::optional<int64_t> uid;                           // User's first field
};
bus::Message sessionPropertiesCall(const std::string& path);
std::optional<LoginSession> sessionPropertiesReply(const bus::Reply& rep);

// GetSession(`which`) then its properties, one call after the other.
std::optional<LoginSession> loginSession(bus::Connection& c, const std::string& which);

}  // namespace lnx::desktop
