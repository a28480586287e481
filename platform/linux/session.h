// Which desktop session the programs run in: a Wayland display, an X
// display, or both (then the X display is XWayland's, which sees only the X11
// clients), and which compositor runs the Wayland one. The rest of the
// backend asks here before it asks X: X11 is used only for X11 clients.
//
// The pure parts (what an environment says) are separate from the reads
// (the process's environment, the socket's existence, the session bus's
// names) so that tests can give them a table of environments.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace lnx::session {

enum class Compositor {
  none,    // no Wayland display: an X11 session
  sway,    // wlroots' sway: i3-compatible IPC on $SWAYSOCK
  mutter,  // GNOME's Mutter: org.gnome.Mutter.* on the session bus
  kwin,    // KDE's KWin: org.kde.KWin on the session bus
  other,   // a Wayland compositor none of the above
};

const char* compositorName(Compositor c);

// The variables detection reads; absent and empty are the same.
struct Environment {
  std::optional<std::string> waylandDisplay;  // WAYLAND_DISPLAY
  std::optional<std::string> xdgRuntimeDir;   // XDG_RUNTIME_DIR
  std::optional<std::string> display;         // DISPLAY
  std::optional<std::string> swaySock;        // SWAYSOCK
};

// The socket a Wayland client connects to: WAYLAND_DISPLAY when it is an
// absolute path, else that name under XDG_RUNTIME_DIR (an absolute
// directory). None without WAYLAND_DISPLAY: an X11 session whose machine
// also runs a compositor is not a Wayland session.
std::optional<std::string> waylandSocketPath(const Environment& env);

struct Session {
  std::string waylandSocket;  // absolute path; empty: no Wayland display
  std::string xDisplay;       // DISPLAY; empty: none
  std::string swaySock;       // the sway IPC socket named (not yet checked)
  Compositor compositor = Compositor::none;

  bool wayland() const { return !waylandSocket.empty(); }
  bool x11() const { return !xDisplay.empty(); }
  // An X display inside a Wayland session: XWayland's. It knows only the X11
  // clients, so it never answers for the whole desktop.
  bool xwayland() const { return wayland() && x11(); }
};

// What an environment says, with the names owned on the session bus (only
// those asked: kMutterName, kKWinName) and whether the Wayland socket exists.
// A sway socket counts only in a Wayland session.
Session detect(const Environment& env, bool waylandSocketExists, const std::vector<std::string>& busNames);

// The names on the session bus that tell Mutter and KWin.
inline constexpr const char* kMutterName = "org.gnome.Mutter.DisplayConfig";
inline constexpr const char* kKWinName = "org.kde.KWin";

// A connection to the Unix socket at `path` whose peer runs as this user
// (SO_PEERCRED), else -1: a compositor's socket is found through the
// environment and is not believed before that.
int connectChecked(const std::string& path);

// Which of `names` have an owner on the session bus (one batch).
std::vector<std::string> ownedBusNames(const std::vector<std::string>& names);

// This process's session, detected once per run. The session bus is asked
// for the compositor's names only in a Wayland session without $SWAYSOCK.
const Session& current();

}  // namespace lnx::session

// The frontmost application's process in every session is
// lnx::activeWindowPid() (window_places.h): the compositor's focused window where it
// says, X11's active window only for X11 clients.
