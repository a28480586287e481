// Menus: AT-SPI2's menus read whole a level per batch, the native tree's
// menu elements (the holder of a menu's items, the system menu), the menu
// bar, and each item's shortcut as its toolkit writes it.
#include <map>
#include <string>
#include <vector>

#include "atspi/read.h"

namespace lnx::read {


// A menu bar is read whole by whoever lists it: with each level's roles and
// states, the titles of its items, the parents of its menus (which tell a
// menu's own items from a pop-up's) and the child lists of all but the
// objects the toolkit gives none (GTK 3's items and separators), in one more
// batch. Where the bulk held the menu bar, nothing of this is asked.
void prefetchMenuBar(const Ref& bar) {
  lnx::rows::Toolkit toolkit = lnx::toolkitOf(bar);
  lnx::prefetchSubtree(bar, kPrefetchLimit, [toolkit](const lnx::Node& n) {
    lnx::LevelAsk a;
    if (isMenuRole(n.role)) a.fields |= lnx::kName;
    if (n.role == lnx::kMenu || n.role == lnx::kPopupMenu) a.fields |= lnx::kParent;
    a.childless = lnx::rows::childlessInMenu(toolkit, n.role);
    return a;
  });
}

// The items of a menu that holds them in containers of its own (GTK 4 puts
// them in panels, a scroll pane and a stack page): the native menu lists
// them directly.
void menuItemsUnder(const Ref& r, std::vector<Ref>* out, int depth) {
  std::vector<Ref> kids;
  if (childrenOf(r, &kids)) return;
  for (const Ref& k : kids) {
    uint32_t role = lnx::node(k).role;
    if (isMenuRole(role) || role == lnx::kSeparator)
      out->push_back(k);
    else if (depth < 12)
      menuItemsUnder(k, out, depth + 1);
  }
}

// A menu is read whole: every item's title, parent and shortcut. Where the
// bulk did not hold them (LibreOffice's GTK menu bar), a field one menu
// object lacks is asked for the menu objects of its tree level in the same
// batch, so a menu bar costs a round trip per level, not one per item.
bool isMenuObject(const lnx::Node& n) {
  return (n.have & lnx::kRole) && (isMenuRole(n.role) || n.role == lnx::kSeparator);
}

AXError needAmongMenuPeers(const Ref& r, uint32_t field, bool sameRole) {
  const lnx::Node& n = lnx::node(r);
  if (!(n.have & field) && isMenuObject(n)) {
    std::vector<Ref> group{r};
    uint32_t role = n.role;
    for (const Ref& k : peers(r, [=](const lnx::Node& kn) {
           return !(kn.have & field) && isMenuObject(kn) && (!sameRole || kn.role == role);
         }))
      group.push_back(k);
    lnx::fetch(group, field);
  }
  return lnx::need(r, field);
}

AXError parentRoleOf(const Ref& r, uint32_t* out) {
  *out = lnx::kInvalid;
  // Asked where a menu's own items are told from its pop-up (menus only).
  if (AXError s = needAmongMenuPeers(r, lnx::kParent, true)) return s;
  const Ref& p = lnx::node(r).parent;
  if (!p.empty() && !(p == r)) *out = roleOrInvalid(p);
  return kAXErrorSuccess;
}

// The application's menu bar, whatever window is in front: the main
// window's, else (a dialog in front holds none) the first other window's
// that holds one.
AXError menuBarOf(const Ref& app, Ref* out) {
  *out = Ref{};
  Ref win;
  if (AXError s = activeWindow(app, true, &win)) return s;
  if (win.empty()) return kAXErrorSuccess;
  std::vector<Ref> found;
  if (AXError s = find(win, Want{{lnx::kMenuBar}, {}}, 1, &found)) return s;
  if (found.empty()) {
    std::vector<Ref> wins;
    if (AXError s = windowsOf(app, &wins)) return s;
    for (const Ref& w : wins)
      if (!(w == win) && found.empty())
        if (AXError s = find(w, Want{{lnx::kMenuBar}, {}}, 1, &found)) return s;
  }
  if (!found.empty()) *out = found[0];
  return kAXErrorSuccess;
}

Attr menuAttr(const AXUIElementRef& el, const std::string& name) {
  if (name == "AXRole") return ok(CFStringCreate("AXMenu"));
  if (name == "AXParent") return ok(CFElementCreate(wrapNode(el, el->acc)));
  if (name == "AXEnabled") return ok(CFBooleanCreate(true));
  if (name == "AXChildren") {
    std::vector<Ref> kids;
    if (AXError s = childrenOf(el->acc, &kids)) return fail(s);
    return ok(elements(el, kids));
  }
  if (name == "AXTitle" || name == "AXPosition" || name == "AXSize") return noValue();
  return unsupported();
}

Attr systemMenuAttr(const AXUIElementRef& el, const std::string& name) {
  // Linux menu bars have no system menu; this empty one keeps the
  // application's own menus at the positions the native side gives them.
  if (name == "AXRole") return ok(CFStringCreate("AXMenuBarItem"));
  if (name == "AXTitle") return ok(CFStringCreate(""));
  if (name == "AXParent") return ok(CFElementCreate(wrapNode(el, el->acc)));
  if (name == "AXEnabled") return ok(CFBooleanCreate(true));
  if (name == "AXChildren") return ok(CFArrayCreate({}));
  return unsupported();
}

}  // namespace lnx::read


namespace lnx::read {

// What a menu item's toolkit wrote as its shortcut (atspi/toolkit_rows.h,
// ShortcutSource): the Action key binding, aria-keyshortcuts (Chromium), or
// the accelerator label GTK 4 puts beside the title.
AXError shortcutText(Reader& r, std::string* out) {
  switch (lnx::rowFor(r.acc).shortcuts) {
    case lnx::rows::ShortcutSource::keyBinding:
      return r.keyBinding(out);
    case lnx::rows::ShortcutSource::keyBindingCall: {
      AXError s = lnx::atspi::keyBinding(r.acc, 0, out);
      return s == kAXErrorAttributeUnsupported ? kAXErrorSuccess : s;  // no actions: no shortcut
    }
    case lnx::rows::ShortcutSource::keyshortcutsAttr: {
      std::map<std::string, std::string> attrs;
      if (AXError s = attributesOf(r.acc, &attrs)) return s;
      *out = attrs["keyshortcuts"];
      return kAXErrorSuccess;
    }
    case lnx::rows::ShortcutSource::accelLabel: {
      std::vector<Ref> kids;
      if (AXError s = lnx::need(r.acc, lnx::kChildren | lnx::kName)) return s;
      kids = lnx::node(r.acc).children;
      lnx::fetch(kids, lnx::kRole | lnx::kName);
      std::string title = lnx::node(r.acc).name;
      for (const Ref& k : kids)
        if (lnx::node(k).role == lnx::kLabel && lnx::node(k).name != title) *out = lnx::node(k).name;
      return kAXErrorSuccess;
    }
  }
  return kAXErrorSuccess;
}

}  // namespace lnx::read
