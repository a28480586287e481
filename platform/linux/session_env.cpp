// This process's session: its environment, the Wayland socket, and for a
// compositor that is not sway the names on the session bus, read once.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "bus/client.h"
#include "bus/desktop_calls.h"
#include "session.h"

namespace lnx {
bus::Connection* sessionBus();  // atspi/core.cpp
}

namespace lnx::session {

namespace {

std::optional<std::string> variable(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

bool isSocket(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

int connectChecked(const std::string& path) {
  sockaddr_un addr{};
  if (path.empty() || path.front() != '/' || path.size() >= sizeof(addr.sun_path)) return -1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  ucred peer{};
  socklen_t len = sizeof(peer);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || len != sizeof(peer) || peer.uid != getuid()) {
    close(fd);
    return -1;
  }
  return fd;
}

std::vector<std::string> ownedBusNames(const std::vector<std::string>& names) {
  bus::Connection* c = sessionBus();
  if (!c) return {};
  return desktop::ownedNames(*c, names);
}

const Session& current() {
  static const Session s = [] {
    Environment env{variable("WAYLAND_DISPLAY"), variable("XDG_RUNTIME_DIR"), variable("DISPLAY"),
                    variable("SWAYSOCK")};
    auto socket = waylandSocketPath(env);
    bool exists = socket && isSocket(*socket);
    std::vector<std::string> names;
    // Only a Wayland session without sway's socket asks the bus which
    // compositor it is.
    if (exists && !env.swaySock) names = ownedBusNames({kMutterName, kKWinName});
    return detect(env, exists, names);
  }();
  return s;
}

}  // namespace lnx::session
