// Windows and positions: the application element's attributes, the
// windows an application lists, where window-relative extents are counted
// from, an element's position and size, and the bounds of a text range.
#include <algorithm>
#include <climits>
#include <map>

#include "atspi/read.h"
#include "utf8.h"

namespace lnx::tree {

// The application's windows, in the order the toolkit lists them.
AXError windowsOf(const Ref& app, std::vector<Ref>* out) {
  std::vector<Ref> kids;
  if (AXError s = childrenOf(app, &kids)) return s;
  for (const Ref& k : kids)
    if (lnx::isWindowRole(roleOrInvalid(k))) out->push_back(k);
  return kAXErrorSuccess;
}

// The windows front first, as the window manager stacks them: a dialog in
// front before the window behind it. Matched by title; a window the window
// manager does not name keeps its place after those it does.
void frontFirst(std::vector<Ref>& wins, pid_t pid) {
  if (wins.size() < 2) return;
  std::vector<std::string> titles = lnx::windowTitlesFrontFirst(pid);
  if (titles.empty()) return;
  lnx::fetch(wins, lnx::kName);
  auto place = [&](const Ref& w) {
    auto it = std::find(titles.begin(), titles.end(), lnx::node(w).name);
    return it - titles.begin();
  };
  std::stable_sort(wins.begin(), wins.end(), [&](const Ref& a, const Ref& b) { return place(a) < place(b); });
}

// The active window of an application (the one the window manager focused),
// else, for the main window, the first one showing.
AXError activeWindow(const Ref& app, bool orShowing, Ref* out) {
  *out = Ref{};
  std::vector<Ref> wins;
  if (AXError s = windowsOf(app, &wins)) return s;
  for (const Ref& w : wins)
    if (hasState(w, lnx::kStateActive)) {
      *out = w;
      return kAXErrorSuccess;
    }
  // Where no frame shows ACTIVE but the compositor names the focused window
  // (sway), the application's showing window of that title.
  if (auto title = lnx::focusedWindowTitle(app)) {
    lnx::fetch(wins, lnx::kName);
    for (const Ref& w : wins)
      if (lnx::node(w).name == *title && hasState(w, lnx::kStateShowing)) {
        *out = w;
        return kAXErrorSuccess;
      }
  }
  if (orShowing)
    for (const Ref& w : wins)
      if (hasState(w, lnx::kStateShowing)) {
        *out = w;
        return kAXErrorSuccess;
      }
  return kAXErrorSuccess;
}

// Where the extents are relative to the window (GTK 4; every toolkit of a
// Wayland client), the screen position of that window's corner (found by
// the process and the window's title); {0, 0} where they are the screen's.
std::optional<std::pair<int, int>> windowOffset(const Ref& r, pid_t pid) {
  // A Wayland client knows nothing of its place on the screen: every
  // toolkit answers extents relative to its window there.
  if (lnx::rowFor(r).coordinates != lnx::rows::Coordinates::windowRelative && !lnx::waylandClient(pid))
    return std::make_pair(0, 0);
  static std::map<Ref, std::optional<std::pair<int, int>>> known;  // by window
  Ref cur = r;
  for (int depth = 0; depth < 256 && !lnx::isWindowRole(roleOrInvalid(cur)); ++depth) {
    if (lnx::need(cur, lnx::kParent)) return std::nullopt;
    Ref p = lnx::node(cur).parent;
    if (p.empty() || p == cur) return std::nullopt;
    cur = p;
  }
  if (auto it = known.find(cur); it != known.end()) return it->second;
  std::string title;
  if (!lnx::need(cur, lnx::kName)) title = lnx::node(cur).name;
  std::optional<std::pair<int, int>> drawn;
  lnx::Extents box;
  // A Wayland client's window says where it sits in its own coordinates:
  // past the shadow of its surface (Firefox: 26,23), else at 0,0.
  bool wayland = lnx::waylandClient(pid);
  bool boxed = !lnx::extentsOf(cur, {}, &box, wayland ? lnx::kExtentsWhole : lnx::kExtentsSize);
  if (boxed) drawn = std::make_pair(box.w, box.h);
  // No origin, no position: a window-relative answer is not the screen's.
  auto origin = lnx::windowOrigin(pid, title, drawn);
  if (origin && wayland && boxed) origin = std::make_pair(origin->first - box.x, origin->second - box.y);
  known[cur] = origin;
  return origin;
}

}  // namespace lnx::tree

namespace lnx::read {

// ---- attributes by kind of element

Attr elementOrNone(const AXUIElementRef& el, AXError s, const Ref& r) {
  if (s) return fail(s);
  if (r.empty()) return noValue();
  return ok(CFElementCreate(wrapNode(el, r)));
}

Attr applicationAttr(const AXUIElementRef& el, const Ref& app, const std::string& name) {
  if (name == "AXRole") return ok(CFStringCreate("AXApplication"));
  // A menu bar is a small part of a large application: read live. Whatever
  // reads its windows or focus may take the bulk read again.
  if (name == "AXMenuBar") {
    if (AXError s = lnx::deferBulkIfLarge(app.bus)) return fail(s);
  } else if (name != "AXTitle") {
    lnx::allowBulk(app.bus);
  }
  if (name == "AXTitle") {
    if (AXError s = lnx::need(app, lnx::kName)) return fail(s);
    const std::string& n = lnx::node(app).name;
    return n.empty() ? noValue() : ok(CFStringCreate(n));
  }
  if (name == "AXParent") return noValue();
  if (name == "AXWindows" || name == "AXChildren") {
    std::vector<Ref> wins;
    if (AXError s = windowsOf(app, &wins)) return fail(s);
    frontFirst(wins, el->pid);
    std::vector<CFTypeRef> out;
    if (name == "AXChildren") {
      Ref bar;
      if (!menuBarOf(app, &bar) && !bar.empty()) out.push_back(CFElementCreate(wrapNode(el, bar)));
    }
    for (const Ref& w : wins) out.push_back(CFElementCreate(wrapNode(el, w)));
    return ok(CFArrayCreate(std::move(out)));
  }
  if (name == "AXFocusedWindow" || name == "AXMainWindow") {
    Ref w;
    AXError s = activeWindow(app, name == "AXMainWindow", &w);
    return elementOrNone(el, s, w);
  }
  if (name == "AXMenuBar") {
    Ref bar;
    AXError s = menuBarOf(app, &bar);
    return elementOrNone(el, s, bar);
  }
  if (name == "AXFocusedUIElement") {
    Ref f;
    AXError s = focusedUnder(app, &f);
    return elementOrNone(el, s, f);
  }
  if (name == "AXEnabled") return ok(CFBooleanCreate(true));
  if (name == "AXFocused") return ok(CFBooleanCreate(lnx::activeWindowPid() == el->pid));
  return unsupported();
}

Attr systemWideAttr(const std::string& name) {
  if (name == "AXFocusedApplication" || name == "AXFocusedUIElement") {
    auto pid = lnx::activeWindowPid();
    if (!pid) return noValue();
    AXUIElementRef app = AXUIElementCreateApplication(*pid);
    if (name == "AXFocusedApplication") return ok(CFElementCreate(app));
    CFTypeRef v;
    AXError s = AXUIElementCopyAttributeValue(app, name, &v);
    return Attr{s, v};
  }
  if (name == "AXRole") return ok(CFStringCreate("AXSystemWide"));
  return unsupported();
}

Attr rect(Reader& r, bool position, uint32_t role) {
  // Items of a closed menu have no place on the screen (Qt still gives them
  // one, relative to where the menu last was; GTK 3 puts them at INT_MIN).
  if ((role == lnx::kPopupMenu || lnx::isMenuItemRole(role)) &&
      lnx::rowFor(r.acc).closedMenus == lnx::rows::ClosedMenu::itemsHidden && !r.has(lnx::kStateShowing)) {
    uint32_t parent = lnx::kInvalid;
    if (!parentRoleOf(r.acc, &parent) && parent != lnx::kMenuBar) return noValue();
  }
  // A menu bar the toolkit keeps in its tree while hidden (Firefox's,
  // VISIBLE but not SHOWING: its tab strip is where the menu bar would be)
  // is not on the screen, nor are its entries.
  if ((role == lnx::kMenuBar || isMenuRole(role)) && !r.has(lnx::kStateShowing)) {
    uint32_t parent = lnx::kInvalid;
    if ((role == lnx::kMenuBar || (!parentRoleOf(r.acc, &parent) && parent == lnx::kMenuBar)) &&
        lnx::rowFor(r.acc).keepsHiddenTwins)
      return noValue();
  }
  lnx::Extents box;
  if (AXError s = r.extents(&box, position ? lnx::kExtentsPosition : lnx::kExtentsSize)) return fail(s);
  // GTK places what is not on screen (items of a closed menu) at INT_MIN.
  if (box.x == INT_MIN || box.y == INT_MIN) return noValue();
  if (position) {
    auto offset = windowOffset(r.acc, r.el->pid);
    if (!offset) return noValue();
    auto [dx, dy] = *offset;
    lnx::rows::Rect at = lnx::rows::toScreen({box.x, box.y, box.w, box.h}, dx, dy,
                                             dx || dy ? lnx::rows::Coordinates::windowRelative
                                                      : lnx::rows::Coordinates::screen);
    CGPoint p{static_cast<double>(at.x), static_cast<double>(at.y)};
    return ok(AXValueCreate(kAXValueCGPointType, &p));
  }
  CGSize s{static_cast<double>(box.w), static_cast<double>(box.h)};
  return ok(AXValueCreate(kAXValueCGSizeType, &s));
}

}  // namespace lnx::read

// The platform functions, over the read side's helpers.
using namespace lnx::read;
using lnx::Ref;

AXError AXUIElementCopyParameterizedAttributeValue(const AXUIElementRef& element,
                                                   const std::string& attribute,
                                                   const CFTypeRef& parameter, CFTypeRef* value) {
  if (value) value->reset();
  Ref acc;
  if (AXError s = target(element, &acc)) return s;
  if (attribute != "AXBoundsForRange" || element->kind != Kind::node)
    return kAXErrorParameterizedAttributeUnsupported;
  CFRange range;
  if (!AXValueGetValue(parameter, kAXValueCFRangeType, &range)) return kAXErrorIllegalArgument;
  std::string t;
  if (AXError s = wholeText(acc, &t))
    return s == kAXErrorAttributeUnsupported ? kAXErrorParameterizedAttributeUnsupported : s;
  // The toolkits answer a range outside the text with a zero rectangle, or
  // the part of it that lies inside (GTK 3 counts -1 from 0): refused, as a
  // native text field refuses it.
  const int64_t units = static_cast<int64_t>(utf16Length(t));
  if (range.location < 0 || range.length < 0 || range.location > units || range.length > units - range.location)
    return kAXErrorIllegalArgument;
  // An empty range has no extents of its own in GTK 3 or Qt (a zero
  // rectangle): the caret's place is the leading edge of the character after
  // it, or at the end of the text the trailing edge of the one before.
  int64_t loc = range.location, end = range.location + range.length;
  bool caret = range.length == 0, trailing = false;
  if (caret) {
    if (units == 0) return kAXErrorNoValue;
    trailing = loc == units;
    size_t at = utf8OffsetOfUtf16(t, trailing ? loc - 1 : loc);
    size_t next = at;
    int64_t width = decodeUtf8(t, next) > 0xFFFF ? 2 : 1;
    loc = static_cast<int64_t>(utf16Length(std::string_view(t).substr(0, at)));
    end = loc + width;
  }
  lnx::rows::OffsetUnit unit = lnx::offsetUnit(acc, t);
  int64_t from = lnx::offsetOfUtf16(t, loc, unit);
  int64_t to = lnx::offsetOfUtf16(t, end, unit);
  lnx::Extents box;
  if (AXError s = lnx::atspi::rangeExtents(acc, static_cast<int32_t>(std::min<int64_t>(from, INT32_MAX)),
                                           static_cast<int32_t>(std::min<int64_t>(to, INT32_MAX)), &box))
    return s;
  // A zero rectangle (GTK 0,0 0x0, Qt -1,-1 0x0) is the toolkit having no
  // geometry for the range: no value, never a rectangle.
  if (box.w <= 0 && box.h <= 0) return kAXErrorNoValue;
  if (caret) {
    if (trailing) box.x += box.w;
    box.w = 0;
  }
  auto offset = windowOffset(acc, element->pid);
  if (!offset) return kAXErrorNoValue;
  auto [dx, dy] = *offset;
  CGRect rect{{static_cast<double>(box.x) + dx, static_cast<double>(box.y) + dy},
              {static_cast<double>(box.w), static_cast<double>(box.h)}};
  if (value) *value = AXValueCreate(kAXValueCGRectType, &rect);
  return kAXErrorSuccess;
}

