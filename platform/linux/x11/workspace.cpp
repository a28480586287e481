// The workspace and the screen as the X server tells them: the process of
// the active window (_NET_ACTIVE_WINDOW, _NET_WM_PID), the window manager's
// clients, the windows' places, the main screen from XRandR. In a Wayland
// session this X server is XWayland's and answers for X11 clients only;
// workspace.cpp decides who is asked.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <map>

#include "x11/workspace.h"
#include "rect.h"
#include "x11/conn.h"

namespace {

Display* display() { return lnx::x11::sharedDisplay(); }

std::vector<unsigned long> property32(Window w, const char* name, Atom type) {
  return lnx::x11::property32(display(), w, name, type);
}

std::optional<std::string> propertyText(Window w, const char* name) {
  return lnx::x11::propertyText(display(), w, name);
}

std::optional<pid_t> windowPid(Window w) {
  auto v = property32(w, "_NET_WM_PID", XA_CARDINAL);
  if (v.empty()) return std::nullopt;
  return static_cast<pid_t>(v[0]);
}

// Managed windows per process, and whether one of them is a normal window.
struct Client {
  std::vector<Window> windows;
  bool normal = false;
};

// One snapshot of the window manager's clients per run: windows come and
// go, and the answers of one run must agree with each other.
std::map<pid_t, Client> readClients() {
  std::map<pid_t, Client> out;
  Display* d = display();
  if (!d) return out;
  Atom normal = None;
  lnx::x11::bounded([&] { normal = XInternAtom(d, "_NET_WM_WINDOW_TYPE_NORMAL", False); });
  for (unsigned long w : property32(DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW)) {
    auto pid = windowPid(w);
    if (!pid) continue;  // gone since the list was read, or no pid
    Client& c = out[*pid];
    c.windows.push_back(w);
    auto types = property32(w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    // A window without a type is a normal one.
    if (types.empty() || types[0] == normal) c.normal = true;
  }
  return out;
}

const std::map<pid_t, Client>& clients() {
  static const std::map<pid_t, Client> snapshot = readClients();
  return snapshot;
}

}  // namespace

namespace lnx::x11ws {

std::optional<pid_t> activeWindowPid() {
  if (!display()) return std::nullopt;
  auto active = property32(DefaultRootWindow(display()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  if (active.empty() || active[0] == 0) return std::nullopt;
  return windowPid(active[0]);
}

namespace {

// An open pop-up menu at a point: an override-redirect window (GTK 3, Qt)
// above the managed windows, which the window manager does not list. The
// root's children, topmost first, tell which window is on top there; a
// pop-up answers with the process that drew it (_NET_WM_PID), and a managed
// window's frame leaves the answer to the window manager's stacking list.
std::optional<TopWindow> popupOn(Display* d, int x, int y) {
  std::vector<Window> kids;
  lnx::x11::bounded([&] {
    Window root = 0, parent = 0, *list = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &list, &n) && list) kids.assign(list, list + n);
    if (list) XFree(list);
  });
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    XWindowAttributes a{};
    bool viewable = false;
    lnx::x11::bounded([&] { viewable = XGetWindowAttributes(d, *it, &a) && a.map_state == IsViewable; });
    if (!viewable || x < a.x || x >= a.x + a.width || y < a.y || y >= a.y + a.height) continue;
    if (!a.override_redirect) return std::nullopt;  // a managed window's frame is on top
    if (auto pid = windowPid(*it)) return TopWindow{*pid, "", true};
    // An override-redirect window of no known process: what is below it.
  }
  return std::nullopt;
}

}  // namespace

std::optional<TopWindow> popupAt(int x, int y) {
  Display* d = display();
  if (!d) return std::nullopt;
  return popupOn(d, x, y);
}

std::optional<TopWindow> topmostWindowAt(int x, int y) {
  Display* d = display();
  if (!d) return std::nullopt;
  if (auto popup = popupOn(d, x, y)) return popup;
  // The managed windows bottom first, each with its place on the screen. A
  // window can go between the stacking list and the questions about it: its
  // questions then answer nothing (x11/conn.h).
  std::vector<unsigned long> stack = property32(DefaultRootWindow(d), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  std::vector<rows::Rect> rects;
  for (unsigned long w : stack) {
    XWindowAttributes a{};
    int sx = 0, sy = 0;
    bool placed = false;
    x11::bounded([&] {
      Window child = 0;
      placed = XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable &&
               XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &sx, &sy, &child);
    });
    rects.push_back(placed ? rows::Rect{sx, sy, a.width, a.height} : rows::Rect{0, 0, 0, 0});
  }
  auto k = rows::topmostWindowAt(rects, x, y);
  if (!k) return std::nullopt;
  auto pid = windowPid(stack[*k]);
  if (!pid) return std::nullopt;
  return TopWindow{*pid, propertyText(stack[*k], "_NET_WM_NAME").value_or("")};
}

std::vector<std::string> titlesFrontFirst(pid_t pid) {
  std::vector<std::string> out;
  Display* d = display();
  if (!d) return out;
  std::vector<unsigned long> stack = property32(DefaultRootWindow(d), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    if (windowPid(*it) == pid) out.push_back(propertyText(*it, "_NET_WM_NAME").value_or(""));
  return out;
}

std::optional<std::pair<int, int>> windowOrigin(pid_t pid, const std::string& title,
                                                std::optional<std::pair<int, int>> drawn) {
  if (!display()) return std::nullopt;
  const auto& all = clients();
  auto it = all.find(pid);
  if (it == all.end() || it->second.windows.empty()) return std::nullopt;
  Window chosen = it->second.windows.front();
  for (Window w : it->second.windows)
    if (propertyText(w, "_NET_WM_NAME") == title) chosen = w;
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
  Bool translated = False;
  Display* d = display();
  // A window closed since the snapshot answers no origin.
  lnx::x11::bounded([&] {
    Window child = 0, root = 0;
    int gx = 0, gy = 0;
    unsigned border = 0, depth = 0;
    translated = XTranslateCoordinates(d, chosen, DefaultRootWindow(d), 0, 0, &x, &y, &child) &&
                 XGetGeometry(d, chosen, &root, &gx, &gy, &width, &height, &border, &depth);
  });
  if (!translated) return std::nullopt;
  // GTK's client-side decorations draw a shadow (or, without a compositor,
  // a resize border) inside the X window; its window-relative extents start
  // past it. GTK names the border in _GTK_FRAME_EXTENTS (left, right, top,
  // bottom) only where the window manager supports the hint; elsewhere
  // (openbox) the border is what the X window has beyond the drawn window,
  // the same on every side (GTK 4.8: 5 px each, 640x420 around 630x410).
  auto frame = property32(chosen, "_GTK_FRAME_EXTENTS", XA_CARDINAL);
  if (frame.size() == 4) {
    x += static_cast<int>(frame[0]);
    y += static_cast<int>(frame[2]);
  } else if (drawn && drawn->first > 0 && drawn->second > 0 && static_cast<int>(width) > drawn->first &&
             static_cast<int>(height) > drawn->second) {
    x += (static_cast<int>(width) - drawn->first) / 2;
    y += (static_cast<int>(height) - drawn->second) / 2;
  }
  return std::make_pair(x, y);
}

bool hasClient(pid_t pid) { return clients().count(pid) != 0; }

bool hasNormalWindow(pid_t pid) {
  auto it = clients().find(pid);
  return it != clients().end() && it->second.normal;
}

std::vector<pid_t> clientPids() {
  std::vector<pid_t> out;
  for (const auto& [pid, c] : clients()) out.push_back(pid);
  return out;
}

std::optional<std::string> windowClass(pid_t pid) {
  // WM_CLASS: instance, then class.
  auto it = clients().find(pid);
  if (it == clients().end()) return std::nullopt;
  for (Window w : it->second.windows) {
    auto cls = propertyText(w, "WM_CLASS");
    if (!cls) continue;
    size_t nul = cls->find('\0');
    if (nul != std::string::npos && nul + 1 < cls->size()) {
      std::string klass = cls->substr(nul + 1);
      if (!klass.empty() && klass.back() == '\0') klass.pop_back();
      if (!klass.empty()) return klass;
    }
  }
  return std::nullopt;
}

std::optional<std::string> applicationId(pid_t pid) {
  auto it = clients().find(pid);
  if (it == clients().end()) return std::nullopt;
  for (Window w : it->second.windows)
    if (auto id = propertyText(w, "_GTK_APPLICATION_ID"); id && !id->empty()) return id;
  return std::nullopt;
}

std::optional<NSScreen> mainScreen() {
  Display* d = display();
  if (!d) return std::nullopt;
  NSScreen screen;
  bool answered = lnx::x11::bounded([&] {
    Window root = DefaultRootWindow(d);
    screen.frame.size = {static_cast<double>(DisplayWidth(d, DefaultScreen(d))),
                         static_cast<double>(DisplayHeight(d, DefaultScreen(d)))};
    // The primary output when XRandR names one; else the whole root window.
    int eventBase, errorBase;
    if (!XRRQueryExtension(d, &eventBase, &errorBase)) return;
    RROutput primary = XRRGetOutputPrimary(d, root);
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root);
    if (res && primary) {
      XRROutputInfo* out = XRRGetOutputInfo(d, res, primary);
      if (out && out->crtc) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, res, out->crtc);
        if (crtc && crtc->width && crtc->height) {
          screen.frame.origin = {static_cast<double>(crtc->x), static_cast<double>(crtc->y)};
          screen.frame.size = {static_cast<double>(crtc->width), static_cast<double>(crtc->height)};
        }
        if (crtc) XRRFreeCrtcInfo(crtc);
      }
      if (out) XRRFreeOutputInfo(out);
    }
    if (res) XRRFreeScreenResources(res);
  });
  if (!answered) return std::nullopt;
  // X11 coordinates are pixels; the points of the native side are pixels
  // at a scale of 1.
  screen.backingScaleFactor = 1;
  return screen;
}

}  // namespace lnx::x11ws
