// The workspace and the screen for the session the run is in (session.h):
// an X11 session asks the X server (x11/workspace.h) for everything; a
// Wayland session asks the compositor where it says (sway's tree), the
// accessibility registry for the rest, and XWayland's X server only about
// X11 clients. What nothing measured (a window's place under Mutter) is
// answered as absent, never guessed.
#include <algorithm>
#include <fstream>
#include <set>

#include "atspi/core.h"
#include "atspi/frame_states.h"
#include "atspi/toolkit_rows.h"
#include "session.h"
#include "wayland/outputs.h"
#include "wayland/sway_ipc.h"
#include "wayland/window_list.h"
#include "window_places.h"
#include "x11/workspace.h"

// A running application's handle: its process.
struct NSRunningApplicationImpl {
  pid_t pid = 0;
};

namespace {

using lnx::session::Compositor;

const lnx::session::Session& sess() { return lnx::session::current(); }
bool wayland() { return sess().wayland(); }

// The compositor's windows: sway's tree, else the list GNOME Shell's
// extension answers (wayland/window_list.h).
const std::optional<lnx::sway::Tree>& windows() {
  const auto& t = lnx::sway::tree();
  return t ? t : lnx::wl::listedWindows();
}

// Whether a process of a Wayland session is an X11 client (XWayland's): as
// sway says, else whether XWayland's window manager lists a window of it.
bool x11Client(pid_t pid) {
  if (const auto& t = windows()) {
    for (const auto& [p, x11] : t->processes)
      if (p == pid && x11) return true;
    return false;
  }
  return sess().x11() && lnx::x11ws::hasClient(pid);
}

bool swayHasWindow(const lnx::sway::Tree& t, pid_t pid) {
  for (const auto& [p, x11] : t.processes)
    if (p == pid) return true;
  return false;
}

const lnx::sway::Window* swayWindow(pid_t pid) {
  const auto& t = windows();
  return t ? lnx::sway::windowOf(*t, pid, "") : nullptr;
}

// The applications of the last listing: their names are asked together,
// when the first of them is asked.
std::vector<pid_t>& listedApps() {
  static auto* v = new std::vector<pid_t>();
  return *v;
}

NSRunningApplicationRef handleFor(pid_t pid) {
  auto a = std::make_shared<NSRunningApplicationImpl>();
  a->pid = pid;
  return a;
}

// The desktop-file id a launcher left in the process's environment.
std::optional<std::string> desktopFileId(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::string var;
  const std::string key = "GIO_LAUNCHED_DESKTOP_FILE=";
  while (std::getline(in, var, '\0')) {
    if (var.rfind(key, 0) != 0) continue;
    std::string path = var.substr(key.size());
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.size() > 8 && base.compare(base.size() - 8, 8, ".desktop") == 0) base.resize(base.size() - 8);
    if (!base.empty()) return base;
  }
  return std::nullopt;
}

// An application id in reverse-DNS form (org.gnome.Foo), as GtkApplication
// and Qt's desktop file name give a Wayland window's app_id; a bare program
// name is no bundle identifier.
bool reverseDns(const std::string& id) {
  size_t dot = id.find('.');
  return dot != std::string::npos && dot > 0 && dot + 1 < id.size() && id.find('/') == std::string::npos;
}

}  // namespace

namespace lnx {

std::optional<pid_t> activeWindowPid() {
  if (!wayland()) return x11ws::activeWindowPid();
  if (const auto& t = windows()) {
    // sway's tree holds XWayland's windows too: one answer for both kinds.
    if (t->focused) return t->stacked[*t->focused].pid;
    return std::nullopt;
  }
  // No compositor that says: the application whose frame is ACTIVE, else
  // the X11 client XWayland's window manager calls active.
  if (auto pid = activeFrameOwner()) return pid;
  if (sess().x11()) return x11ws::activeWindowPid();
  return std::nullopt;
}

std::optional<TopWindow> topmostWindowAt(int x, int y) {
  if (!wayland()) return x11ws::topmostWindowAt(x, y);
  const auto& t = windows();
  if (!t) return std::nullopt;  // no compositor tells where windows are
  // An X11 client's open menu: XWayland's coordinates are sway's. Only
  // with an X11 client on the screen: a connection to a lazily started
  // XWayland would start it.
  bool x11Clients = false;
  for (const sway::Window& w : t->stacked) x11Clients = x11Clients || w.xwayland;
  if (sess().x11() && x11Clients)
    if (auto popup = x11ws::popupAt(x, y)) return popup;
  auto k = sway::windowAt(*t, x, y);
  if (!k) return std::nullopt;
  return TopWindow{t->stacked[*k].pid, t->stacked[*k].title};
}

std::optional<std::string> focusedWindowTitle(const Ref& app) {
  const auto& t = windows();
  if (!t || !t->focused) return std::nullopt;
  const sway::Window& w = t->stacked[*t->focused];
  for (const RegisteredApp& a : registry())
    if (a.root == app && a.pid == w.pid) return w.title;
  return std::nullopt;
}

std::vector<std::string> windowTitlesFrontFirst(pid_t pid) {
  if (!wayland()) return x11ws::titlesFrontFirst(pid);
  const auto& t = windows();
  if (!t) return {};  // Mutter without the shell's extension: no one says
  return sway::titlesFrontFirst(*t, pid);
}

bool waylandClient(pid_t pid) { return wayland() && !x11Client(pid); }

std::optional<std::pair<int, int>> windowOrigin(pid_t pid, const std::string& title,
                                                std::optional<std::pair<int, int>> drawn) {
  if (!wayland()) return x11ws::windowOrigin(pid, title, drawn);
  if (const auto& t = windows()) {
    const sway::Window* w = sway::windowOf(*t, pid, title);
    if (!w) return std::nullopt;
    if (w->xwayland) return x11ws::windowOrigin(pid, title, drawn);
    // sway's window_rect is the client's window geometry, past any shadow
    // a toolkit draws around it (GTK 4): where its extents count from.
    // Where the compositor tells the whole surface too, the toolkit's own
    // size says which of them it counts from.
    if (w->surface) {
      auto [x, y] = lnx::wl::extentsOrigin(*w, drawn);
      return std::make_pair(static_cast<int>(x), static_cast<int>(y));
    }
    return std::make_pair(static_cast<int>(w->content.x), static_cast<int>(w->content.y));
  }
  if (x11Client(pid)) return x11ws::windowOrigin(pid, title, drawn);
  return std::nullopt;  // Mutter, KWin, others: nothing says where the window is
}

}  // namespace lnx

NSRunningApplicationRef NSWorkspaceFrontmostApplication() {
  auto pid = lnx::activeWindowPid();
  if (!pid) return nullptr;
  return handleFor(*pid);
}

std::vector<NSRunningApplicationRef> NSWorkspaceRunningApplications() {
  std::vector<NSRunningApplicationRef> out;
  std::set<pid_t> listed;
  listedApps().clear();
  for (const auto& a : lnx::registry())
    if (listed.insert(a.pid).second) {
      out.push_back(handleFor(a.pid));
      listedApps().push_back(a.pid);
    }
  // Applications with windows that do not speak AT-SPI2 are running too.
  std::vector<pid_t> windowed;
  if (const auto& t = windows()) {
    for (const auto& [pid, x11] : t->processes) windowed.push_back(pid);
  } else if (sess().x11()) {
    windowed = lnx::x11ws::clientPids();
  }
  for (pid_t pid : windowed)
    if (listed.insert(pid).second) out.push_back(handleFor(pid));
  return out;
}

NSRunningApplicationRef NSRunningApplicationWithProcessIdentifier(pid_t pid) {
  if (pid <= 0) return nullptr;
  if (const auto& t = windows(); t && swayHasWindow(*t, pid)) return handleFor(pid);
  if (sess().x11() && lnx::x11ws::hasClient(pid)) return handleFor(pid);
  if (!lnx::applicationOf(pid)) return nullptr;
  return handleFor(pid);
}

pid_t processIdentifier(const NSRunningApplicationRef& app) { return app ? app->pid : -1; }

std::optional<std::string> localizedName(const NSRunningApplicationRef& app) {
  if (!app) return std::nullopt;
  if (auto root = lnx::applicationOf(app->pid)) {
    // With the others listed, in one batch: an application that does not
    // answer then costs one short wait, not one for each name after it.
    std::vector<lnx::Ref> ask{*root};
    const auto& listed = listedApps();
    if (std::find(listed.begin(), listed.end(), app->pid) != listed.end())
      for (pid_t pid : listed)
        // Only the ordinary ones, those whose names a listing is read for.
        if (auto r = lnx::applicationOf(pid); r && !(*r == *root) && activationPolicy(handleFor(pid)) == 0)
          ask.push_back(*r);
    auto names = lnx::applicationNames(ask);
    auto name = names[static_cast<size_t>(std::find(ask.begin(), ask.end(), *root) - ask.begin())];
    if (name && !name->empty()) return name;
  }
  // Else the class of its X11 window, or its Wayland window's app_id.
  if (sess().x11() && (!wayland() || x11Client(app->pid)))
    if (auto cls = lnx::x11ws::windowClass(app->pid)) return cls;
  if (const lnx::sway::Window* w = swayWindow(app->pid); w && !w->appId.empty()) return w->appId;
  return std::nullopt;
}

std::optional<std::string> bundleIdentifier(const NSRunningApplicationRef& app) {
  if (!app) return std::nullopt;
  if (sess().x11() && (!wayland() || x11Client(app->pid)))
    if (auto id = lnx::x11ws::applicationId(app->pid)) return id;
  if (const lnx::sway::Window* w = swayWindow(app->pid); w && !w->xwayland && reverseDns(w->appId))
    return w->appId;
  return desktopFileId(app->pid);
}

int activationPolicy(const NSRunningApplicationRef& app) {
  if (!app) return 2;
  // An application with a window of its own is an ordinary one; one with
  // none (a tray icon, a service speaking AT-SPI2) an accessory.
  if (!wayland()) return lnx::x11ws::hasNormalWindow(app->pid) ? 0 : 1;
  if (const auto& t = windows()) return swayHasWindow(*t, app->pid) ? 0 : 1;
  if (sess().x11() && lnx::x11ws::hasNormalWindow(app->pid)) return 0;
  // The desktop shell that is its own compositor (GNOME Shell) has a frame
  // on the accessibility bus, but it is no application a user switches to.
  if (lnx::wl::compositorPid() == app->pid) return 2;
  return lnx::hasFrame(app->pid) ? 0 : 1;
}

bool isActive(const NSRunningApplicationRef& app) { return app && lnx::activeWindowPid() == app->pid; }

std::optional<NSScreen> NSScreenMainScreen() {
  if (!wayland()) return lnx::x11ws::mainScreen();
  // The outputs in the compositor's logical space: points, and pixels per
  // point as the scale. XWayland's root spans every output and tells no
  // scale, so it never stands in.
  const auto& outs = lnx::wl::outputs();
  std::optional<std::pair<int64_t, int64_t>> preferred;
  // (sway's tree alone names the focused output: no window list is asked for the screen.)
  if (const auto& t = lnx::sway::tree(); t && t->focusedOutput)
    preferred = std::make_pair(t->focusedOutput->x, t->focusedOutput->y);
  else if (sess().compositor == Compositor::mutter && !outs.empty())
    preferred = lnx::wl::mutterPrimaryOrigin();
  auto k = lnx::wl::mainOutput(outs, preferred);
  if (!k) return std::nullopt;
  auto s = lnx::wl::screenOf(outs[*k]);
  if (!s) return std::nullopt;
  NSScreen screen;
  screen.frame.origin = {static_cast<double>(s->frame.x), static_cast<double>(s->frame.y)};
  screen.frame.size = {static_cast<double>(s->frame.w), static_cast<double>(s->frame.h)};
  screen.backingScaleFactor = s->scale;
  return screen;
}
