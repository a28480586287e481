// The linux backend's session detection (platform/linux/session.h) over a
// table of environments: which displays a run has and which compositor runs
// the Wayland one.
#include "session.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace lnx::session;

namespace {

using Opt = std::optional<std::string>;

// One row of the table: the inputs handed to detect, then the session expected from them. Rows are
// filled by position, so a field added or moved here shifts every row.
struct Case {
  const char* what;
  // In the rows the order is WAYLAND_DISPLAY, the runtime directory, the X display, SWAYSOCK;
  // Opt() is an unset variable, Opt("") one set to nothing.
  Environment env;
  // Handed in as an answer, so no row needs a real socket. True alone does not make a Wayland
  // display: the path must also be absolute.
  bool socketExists;
  std::vector<std::string> busNames;
  // The full path: "/run/user/1000/" and "wayland-1" give "/run/user/1000/wayland-1", with no
  // doubled slash.
  std::string waylandSocket;  // expected; empty: none
  bool x11;
  // Expected only where a Wayland socket and an X display are both found; x11 is then true as
  // well.
  bool xwayland;
  // Stays none without a usable Wayland socket, even when SWAYSOCK or a bus name points to a
  // compositor.
  Compositor compositor;
};

TEST(LinuxSession, DetectionOverEnvironments) {
  const Case cases[] = {
      {"X11 only", {Opt(), Opt("/run/user/1000"), Opt(":0"), Opt()}, false, {}, "", true, false, Compositor::none},
      {"sway without XWayland",
       {Opt("wayland-1"), Opt("/run/user/1000"), Opt(), Opt("/run/user/1000/sway-ipc.1000.42.sock")},
       true, {}, "/run/user/1000/wayland-1", false, false, Compositor::sway},
      {"sway with XWayland: the X display sees X11 clients only",
       {Opt("wayland-1"), Opt("/run/user/1000/"), Opt(":1"), Opt("/run/user/1000/sway-ipc.sock")},
       true, {}, "/run/user/1000/wayland-1", true, true, Compositor::sway},
      {"an absolute WAYLAND_DISPLAY needs no runtime directory",
       {Opt("/tmp/wl/wayland-5"), Opt(), Opt(), Opt()}, true, {}, "/tmp/wl/wayland-5", false, false,
       Compositor::other},
      {"Mutter by its name on the bus",
       {Opt("wayland-0"), Opt("/run/user/1000"), Opt(), Opt()}, true, {kMutterName}, "/run/user/1000/wayland-0",
       false, false, Compositor::mutter},
      {"KWin by its name on the bus",
       {Opt("wayland-0"), Opt("/run/user/1000"), Opt(":1"), Opt()}, true, {kKWinName},
       "/run/user/1000/wayland-0", true, true, Compositor::kwin},
      {"a relative name without a runtime directory is no Wayland display",
       {Opt("wayland-0"), Opt(), Opt(":0"), Opt()}, true, {}, "", true, false, Compositor::none},
      {"a relative runtime directory is not believed",
       {Opt("wayland-0"), Opt("run/user"), Opt(), Opt()}, true, {}, "", false, false, Compositor::none},
      {"a socket that is not there: X11 only, whatever SWAYSOCK says",
       {Opt("wayland-0"), Opt("/run/user/1000"), Opt(":0"), Opt("/run/user/1000/sway-ipc.sock")},
       false, {}, "", true, false, Compositor::none},
      {"empty variables count as absent",
       {Opt(""), Opt(""), Opt(""), Opt("")}, true, {kMutterName}, "", false, false, Compositor::none},
      {"a relative SWAYSOCK is not sway's",
       {Opt("wayland-1"), Opt("/run/user/1000"), Opt(), Opt("sway.sock")}, true, {}, "/run/user/1000/wayland-1",
       false, false, Compositor::other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s = detect(c.env, c.socketExists, c.busNames);
    EXPECT_EQ(s.waylandSocket, c.waylandSocket);
    EXPECT_EQ(s.wayland(), !c.waylandSocket.empty());
    EXPECT_EQ(s.x11(), c.x11);
    EXPECT_EQ(s.xwayland(), c.xwayland);
    // The std::string makes this compare characters, not pointers, and a failure prints the names.
    EXPECT_EQ(compositorName(s.compositor), std::string(compositorName(c.compositor)));
    // The sway socket is kept for sway alone, so the relative "sway.sock" must come back empty.
    EXPECT_EQ(s.swaySock.empty(), c.compositor != Compositor::sway);
  }
}

}  // namespace
