// The element at a screen point over AT-SPI2: an open pop-up menu first,
// else the topmost window's deepest element there, up to the control that
// presents it, across GTK 3's notebooks and WebKitGTK's socket.
#include <algorithm>
#include <vector>

#include "atspi/app_snapshot.h"
#include "atspi/calls.h"
#include "atspi/core.h"
#include "atspi/toolkit.h"
#include "atspi/tree.h"
#include "window_places.h"

using Kind = AXElementImpl::Kind;
using lnx::Ref;
namespace bus = lnx::bus;
using namespace lnx::tree;

namespace {

// The application's open menu that holds a screen point, for a point over
// a pop-up menu's window: of the SHOWING menus (GTK 3's menu, Qt's popup
// menu), the last in tree order (a submenu after its menu) that answers an
// element at the point. Closed menus' entries in a menu bar show too, and
// answer nothing there. Empty when none does.
AXError openMenuAt(const Ref& app, pid_t pid, int32_t x, int32_t y, Ref* out) {
  *out = Ref{};
  std::vector<Ref> wins, menus;
  if (AXError s = windowsOf(app, &wins)) return s;
  for (const Ref& w : wins) {
    std::vector<Ref> found;
    if (hasState(w, lnx::kStateShowing) &&
        !find(w, Want{{lnx::kMenu, lnx::kPopupMenu}, {lnx::kStateShowing}}, 0, &found))
      menus.insert(menus.end(), found.begin(), found.end());
  }
  for (auto it = menus.rbegin(); it != menus.rend(); ++it) {
    auto offset = windowOffset(*it, pid);
    if (!offset) continue;
    auto [dx, dy] = *offset;
    Ref under;
    if (lnx::atspi::refReply(lnx::call(lnx::atspi::accessibleAtPointCall(*it, x - dx, y - dy)), &under)) continue;
    if (!under.empty() && !(under == *it) && under.bus == it->bus && under.path != lnx::atspi::kNullPath) {
      *out = *it;
      return kAXErrorSuccess;
    }
  }
  return kAXErrorSuccess;
}

bool holds(const Ref& r, int32_t px, int32_t py) {
  lnx::Extents b;
  return !lnx::extentsOf(r, {}, &b) && px >= b.x && px < b.x + b.w && py >= b.y && py < b.y + b.h;
}

// The page of a tab list that holds a point (in the toolkit's coordinates):
// the child of a SHOWING tab whose extents hold it. Empty when none does.
Ref pageAt(const Ref& tabs, int32_t px, int32_t py) {
  std::vector<Ref> tabList;
  if (childrenOf(tabs, &tabList)) return Ref{};
  for (const Ref& tab : tabList) {
    if (roleOrInvalid(tab) != lnx::kPageTab || !hasState(tab, lnx::kStateShowing)) continue;
    std::vector<Ref> pages;
    if (childrenOf(tab, &pages)) continue;
    for (const Ref& page : pages)
      if (holds(page, px, py)) return page;
  }
  return Ref{};
}

}  // namespace

AXError AXUIElementCopyElementAtPosition(const AXUIElementRef& application, float x, float y,
                                         AXUIElementRef* element) {
  if (element) element->reset();
  if (!application) return kAXErrorIllegalArgument;
  if (!lnx::connected()) return lnx::unreachableStatus();
  // The system-wide element asks the application of the topmost window at
  // the point, in that window; an application element asks itself, in its
  // active (else first showing) window.
  pid_t pid = application->pid;
  std::optional<std::string> title;
  bool popup = false;
  if (application->kind == Kind::systemWide) {
    auto top = lnx::topmostWindowAt(static_cast<int>(x), static_cast<int>(y));
    if (!top) return kAXErrorNoValue;
    pid = top->pid;
    title = top->title;
    popup = top->popup;
  }
  auto app = lnx::applicationOf(pid);
  if (!app) return kAXErrorCannotComplete;
  lnx::allowBulk(app->bus);
  Ref win;
  // Over an open pop-up menu: down from the menu that holds the point, in
  // place of a window (a menu's own extents are its entry, not its pop-up).
  if (popup)
    if (AXError s = openMenuAt(*app, pid, static_cast<int32_t>(x), static_cast<int32_t>(y), &win)) return s;
  bool overMenu = !win.empty();
  if (!overMenu && title) {
    std::vector<Ref> wins;
    if (AXError s = windowsOf(*app, &wins)) return s;
    lnx::fetch(wins, lnx::kName);
    for (const Ref& w : wins)
      if (lnx::node(w).name == *title) win = w;
  }
  if (win.empty())
    if (AXError s = activeWindow(*app, true, &win)) return s;
  if (win.empty()) return kAXErrorNoValue;
  // GTK 4 (and every Wayland client) takes the point relative to the
  // window, whatever it is told; where the window's place is unknown, so is
  // the point.
  auto offset = windowOffset(win, pid);
  if (!offset) return kAXErrorNoValue;
  auto [dx, dy] = *offset;
  int32_t px = static_cast<int32_t>(x) - dx, py = static_cast<int32_t>(y) - dy;
  if (!overMenu) {
    bool inside = false;
    if (AXError s = lnx::atspi::contains(win, px, py, &inside)) return s;
    if (!inside) return kAXErrorNoValue;
  }
  // Down to the deepest element under the point, but not into a control
  // whose children are its presentation (Chromium lists a button's text as
  // a child of its own; the native side answers the button), nor into a
  // text element's own parts (Qt's text area answers its viewport, a group
  // of the same frame: the native side answers the text area).
  auto presentational = [](uint32_t role) { return lnx::isPresentationalRole(role) || lnx::isTextRole(role); };
  Ref hit = win;
  bool crossed = false;  // hit is the root of another process's tree
  for (int depth = 0; depth < 64; ++depth) {
    if (presentational(roleOrInvalid(hit))) break;
    bus::Reply rep = lnx::call(lnx::atspi::accessibleAtPointCall(hit, px, py));
    // WebKit's root answers an error where others answer no element.
    if (rep.outcome != bus::Outcome::ok && !crossed) break;
    Ref next;
    bool none = rep.outcome != bus::Outcome::ok;
    if (!none)
      none = lnx::atspi::refReply(rep, &next) || next.empty() || next == hit || next.bus != hit.bus ||
             next.path == lnx::atspi::kNullPath;
    // GTK 3's notebook answers nothing over its page: its children are the
    // tabs, whose extents are their labels', each with its page as child.
    if (none && roleOrInvalid(hit) == lnx::kPageTabList && lnx::rowFor(hit).pageUnderTab) {
      next = pageAt(hit, px, py);
    } else if (none && !lnx::need(hit, lnx::kStates) && hostsOtherProcess(hit)) {
      // Into the other process's tree (WebKitGTK's page), which answers
      // for its own part of the window.
      next = Ref{};
      for (const Ref& k : lnx::node(hit).children)
        if (k.bus != hit.bus) next = k;
    } else if (none && crossed) {
      // Whose root answers nothing either: its child there.
      next = Ref{};
      std::vector<Ref> kids;
      if (!childrenOf(hit, &kids))
        for (const Ref& k : kids)
          if (holds(k, px, py)) next = k;
    } else if (none) {
      break;
    }
    if (next.empty()) break;
    crossed = next.bus != hit.bus;
    // And a tab answers its page wherever the point is: over the tab's
    // label, the tab is the element there.
    if (roleOrInvalid(hit) == lnx::kPageTab && !holds(next, px, py)) break;
    hit = next;
  }
  // GTK 4 answers only over the elements a client has already listed: where
  // it answers nothing, down by the children's extents (the last child that
  // holds the point is the topmost), in the coordinates the toolkit uses
  // (atspi/toolkit_rows.h, HitTest).
  bool unanswered = hit == win && lnx::rowFor(win).hitTest == lnx::rows::HitTest::listedOnly;
  for (int depth = 0; unanswered && depth < 64 && !presentational(roleOrInvalid(hit)); ++depth) {
    std::vector<Ref> kids;
    if (childrenOf(hit, &kids) || kids.empty()) break;
    Ref under;
    for (const Ref& k : kids) {
      lnx::Extents b;
      if (!lnx::extentsOf(k, kids, &b) && px >= b.x && px < b.x + b.w && py >= b.y && py < b.y + b.h) under = k;
    }
    if (under.empty()) break;
    hit = under;
  }
  // GTK 4 answers the deepest element at once (a button's label): up to the
  // control that presents it.
  Ref up = hit;
  for (int depth = 0; depth < 16 && !(up == win); ++depth) {
    if (presentational(roleOrInvalid(up))) {
      hit = up;
      break;
    }
    if (lnx::need(up, lnx::kParent)) break;
    Ref p = lnx::node(up).parent;
    if (p.empty() || p == up) break;
    up = p;
  }
  if (element) *element = lnx::wrap(hit, pid);
  return kAXErrorSuccess;
}
