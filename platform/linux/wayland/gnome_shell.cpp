// GNOME Shell's window list from the project's extension (gnome_shell.h).
#include "wayland/gnome_shell.h"

namespace lnx {
bus::Connection* sessionBus();  // atspi/core.cpp
}

namespace lnx::gnome {

namespace {
// The shell answers from its main loop: a busy shell takes a moment, an
// absent extension is an error at once.
constexpr int kTimeoutMs = 2000;
constexpr size_t kMaxReply = 4 << 20;
}  // namespace

bus::Message windowsCall() { return bus::Message::call(kShellName, kWindowsPath, kWindowsIface, "GetWindows"); }

std::optional<std::string> windowsReply(const bus::Reply& rep) {
  if (rep.outcome != bus::Outcome::ok) return std::nullopt;
  bus::Reader rd(rep.message);
  std::string text = rd.str();
  if (!rd.ok() || !rd.atEnd() || text.size() > kMaxReply) return std::nullopt;
  return text;
}

std::optional<std::string> windowList() {
  bus::Connection* c = sessionBus();
  if (!c) return std::nullopt;
  return windowsReply(c->call(windowsCall(), kTimeoutMs));
}

}  // namespace lnx::gnome
