// The window list of a compositor that is not sway: GNOME Shell's
// extension under Mutter's names, KWin's script under KWin. And the compositor's own process (the Wayland socket's peer).
#include <sys/socket.h>
#include <unistd.h>

#include "wayland/gnome_shell.h"
#include "wayland/kwin.h"
#include "session.h"
#include "wayland/window_list.h"

namespace lnx::wl {

const std::optional<sway::Tree>& listedWindows() {
  static const std::optional<sway::Tree> t = []() -> std::optional<sway::Tree> {
    std::optional<std::string> text;
    switch (session::current().compositor) {
      case session::Compositor::mutter: text = gnome::windowList(); break;
      case session::Compositor::kwin: text = kwin::windowList(); break;
      default: break;
    }
    if (!text) return std::nullopt;
    return parseWindowList(*text);
  }();
  return t;
}

std::optional<pid_t> compositorPid() {
  static const std::optional<pid_t> pid = []() -> std::optional<pid_t> {
    const session::Session& s = session::current();
    if (!s.wayland()) return std::nullopt;
    int fd = session::connectChecked(s.waylandSocket);
    if (fd < 0) return std::nullopt;
    ucred peer{};
    socklen_t len = sizeof(peer);
    bool got = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && len == sizeof(peer) && peer.pid > 0;
    close(fd);
    return got ? std::optional<pid_t>(peer.pid) : std::nullopt;
  }();
  return pid;
}

}  // namespace lnx::wl
