// The read side of the accessibility API over AT-SPI2: the attributes of an
// element, several attributes in one call.
//
// Round trips are what a walk costs (about half a millisecond each), so what
// the application's bulk read holds (roles, names, descriptions, states,
// children, interfaces) comes from the snapshot (atspi/app_snapshot.h), and the
// calls with no bulk form (extents, key bindings) go out for a group of
// siblings at once.
#include <algorithm>
#include <climits>
#include <map>
#include <optional>

#include "atspi/read.h"

namespace lnx::read {

// The object attributes (xml-roles, placeholder-text...).
AXError attributesOf(const Ref& r, std::map<std::string, std::string>* out) {
  std::vector<std::pair<std::string, std::string>> attrs;
  if (AXError s = lnx::atspi::attributesReply(
          lnx::groupCall(r, [&r] { return sameRoleSiblings(r); }, "attributes", lnx::atspi::attributesCall), &attrs))
    return s;
  for (const auto& [k, v] : attrs) (*out)[k] = v;
  return kAXErrorSuccess;
}

// Resolves the object an element reads from, or the status a real call gives.
AXError target(const AXUIElementRef& e, Ref* out) {
  if (!e) return kAXErrorIllegalArgument;
  if (!lnx::connected()) return lnx::unreachableStatus();
  if (e->kind == Kind::systemWide) return kAXErrorSuccess;
  if (e->kind == Kind::application && e->acc.empty()) {
    auto root = lnx::applicationOf(e->pid);
    if (!root) return kAXErrorCannotComplete;  // no such process answers
    e->acc = *root;
  }
  *out = e->acc;
  return kAXErrorSuccess;
}

CFTypeRef elements(const AXUIElementRef& from, const std::vector<Ref>& refs) {
  std::vector<CFTypeRef> out;
  for (const Ref& r : refs) out.push_back(CFElementCreate(wrapNode(from, r)));
  return CFArrayCreate(std::move(out));
}

Attr nodeAttr(Reader& r, const std::string& name) {
  const Ref& acc = r.acc;
  const AXUIElementRef& el = r.el;
  uint32_t role;
  if (AXError s = r.role(&role)) return fail(s);

  if (name == "AXRole" || name == "AXSubrole") {
    lnx::RoleInfo info;
    if (AXError s = r.native(&info)) return fail(s);
    if (name == "AXRole") return ok(CFStringCreate(info.role));
    return info.subrole ? ok(CFStringCreate(info.subrole)) : noValue();
  }
  if (name == "AXTitle") {
    if (role == lnx::kSeparator) return ok(CFStringCreate(""));
    std::string n;
    if (AXError s = r.nameOf(&n)) return fail(s);
    // Menu titles as the user reads them: layout padding off, the same on
    // dump, press and find-shortcut.
    if (isMenuRole(role)) n = lnx::rows::menuTitle(n);
    return n.empty() ? noValue() : ok(CFStringCreate(n));
  }
  if (name == "AXDescription") {
    if (AXError s = lnx::need(acc, lnx::kDescription)) return fail(s);
    const std::string& d = lnx::node(acc).description;
    return d.empty() ? noValue() : ok(CFStringCreate(d));
  }
  if (name == "AXIdentifier") {
    std::string id;
    if (AXError s = lnx::atspi::accessibleId(acc, &id)) return fail(s);
    return id.empty() ? noValue() : ok(CFStringCreate(id));
  }
  if (name == "AXPlaceholderValue") {
    std::map<std::string, std::string> attrs;
    if (AXError s = attributesOf(acc, &attrs)) return fail(s);
    auto text = lnx::rows::placeholderText({attrs.begin(), attrs.end()});
    return text ? ok(CFStringCreate(*text)) : noValue();
  }
  if (name == "AXValue") {
    if (lnx::isTextRole(role) || role == lnx::kComboBox || lnx::isStaticTextRole(role)) {
      std::string t;
      AXError s = r.textOf(&t);
      if (s == kAXErrorAttributeUnsupported && lnx::isStaticTextRole(role)) {
        std::string n;
        if (AXError ns = r.nameOf(&n)) return fail(ns);
        return ok(CFStringCreate(n));
      }
      if (s) return fail(s);
      if (lnx::isStaticTextRole(role)) t = expandEmbedded(acc, t, 0);
      return ok(CFStringCreate(lnx::visibleText(t)));
    }
    if (role == lnx::kSlider || role == lnx::kSpinButton || role == lnx::kProgressBar || role == lnx::kScrollBar) {
      double d = 0;
      if (AXError s = lnx::atspi::doublePropertyReply(
              lnx::groupCall(acc, [&acc] { return sameRoleSiblings(acc); }, "value", lnx::atspi::currentValueCall),
              &d))
        return fail(s);
      return ok(CFNumberCreate(d));
    }
    if (role == lnx::kCheckBox || role == lnx::kToggleButton || role == lnx::kRadioButton) {
      bool checked = r.has(lnx::kStateChecked);
      if (r.statesStatus) return fail(r.statesStatus);
      return ok(CFNumberCreateInt(checked ? 1 : 0));
    }
    return unsupported();
  }
  if (name == "AXPosition") return rect(r, true, role);
  if (name == "AXSize") return rect(r, false, role);
  if (name == "AXEnabled" || name == "AXFocused") {
    bool v = r.has(name == "AXEnabled" ? lnx::kStateSensitive : lnx::kStateFocused);
    if (r.statesStatus) return fail(r.statesStatus);
    return ok(CFBooleanCreate(v));
  }
  if (name == "AXChildren") {
    if (role == lnx::kMenu) {
      // GTK 3's menu holds its own items: they sit under a menu element of
      // the backend's own (a pop-up button's menu, GTK 4's and a page's are
      // the menu already).
      uint32_t parent = lnx::kInvalid;
      if (AXError s = parentRoleOf(acc, &parent)) return fail(s);
      if (lnx::rows::holdsOwnItems(role, parent))
        return ok(CFArrayCreate({CFElementCreate(lnx::wrap(acc, el->pid, Kind::menu))}));
      if (parent != lnx::kComboBox) {
        std::vector<Ref> items;
        menuItemsUnder(acc, &items, 0);
        return ok(elements(el, items));
      }
    }
    std::vector<Ref> kids;
    if (AXError s = childrenOf(acc, &kids)) return fail(s);
    std::vector<CFTypeRef> out;
    if (role == lnx::kMenuBar) out.push_back(CFElementCreate(lnx::wrap(acc, el->pid, Kind::systemMenu)));
    // The application's menu bar (AXMenuBar) is not a part of its window;
    // any other menu bar is (a GtkMenuBar packed beside GtkApplication's
    // own): its entries are controls on screen like the window's others.
    std::optional<Ref> appBar;
    for (const Ref& k : kids) {
      if (role != lnx::kMenuBar && roleOrInvalid(k) == lnx::kMenuBar) {
        if (!appBar) {
          appBar.emplace();
          if (auto app = lnx::applicationOf(el->pid)) menuBarOf(*app, &*appBar);
        }
        if (k == *appBar) continue;
      }
      // A menu bar's separator (Qt's QMenuBar::addSeparator, as KDE's
      // applications have) is drawn space, not a menu.
      if (role == lnx::kMenuBar && roleOrInvalid(k) == lnx::kSeparator) continue;
      // A menu item's child is its menu; the labels GTK 4 and web pages put
      // beside it are its title and shortcut.
      if (isMenuItemRole(role) && roleOrInvalid(k) != lnx::kMenu && roleOrInvalid(k) != lnx::kPopupMenu) continue;
      out.push_back(CFElementCreate(wrapNode(el, k)));
    }
    return ok(CFArrayCreate(std::move(out)));
  }
  if (name == "AXParent" || name == "AXWindow" || name == "AXTopLevelUIElement") {
    bool wantWindow = name != "AXParent";
    Ref cur = acc;
    for (int depth = 0; depth < 256; ++depth) {
      if (AXError s = lnx::need(cur, lnx::kParent)) return fail(s);
      Ref p = lnx::node(cur).parent;
      if (p.empty() || p == cur) return noValue();
      uint32_t pr = roleOrInvalid(p);
      if (pr == lnx::kApplication) {
        if (wantWindow) return noValue();
        return ok(CFElementCreate(AXUIElementCreateApplication(el->pid)));
      }
      if (!wantWindow || lnx::isWindowRole(pr)) {
        Kind k = Kind::node;
        if (!wantWindow && pr == lnx::kMenu) {
          // An item's parent is the menu element that holds it, unless the
          // menu is a pop-up button's.
          uint32_t gp = lnx::kInvalid;
          parentRoleOf(p, &gp);
          if (lnx::rows::holdsOwnItems(pr, gp)) k = Kind::menu;
        }
        return ok(CFElementCreate(lnx::wrap(p, el->pid, k)));
      }
      cur = p;
    }
    return noValue();
  }
  if (name == "AXSelectedTextRange" || name == "AXSelectedText" || name == "AXNumberOfCharacters") {
    std::string t;
    if (AXError s = r.textOf(&t)) return fail(s);
    lnx::rows::OffsetUnit unit = lnx::offsetUnit(acc, t);
    if (name == "AXNumberOfCharacters") return ok(CFNumberCreateInt(lnx::utf16OfOffset(t, INT64_MAX, unit)));
    int64_t start = 0, end = 0;
    // Read with the text where the toolkit's answer needs it (Chromium):
    // the offsets are then those of the text read with them.
    if (AXError s = lnx::selectionRange(acc, &t, &start, &end)) return fail(s);
    // A write through this handle replaces exactly this selection of this
    // text (text_write counts code points; Qt's offsets are UTF-16 units).
    if (unit == lnx::rows::OffsetUnit::utf16)
      el->seen = lnx::textwrite::Seen{t, {lnx::rows::offsetOfUtf16(t, start, lnx::rows::OffsetUnit::codePoints),
                                          lnx::rows::offsetOfUtf16(t, end, lnx::rows::OffsetUnit::codePoints)}};
    else
      el->seen = lnx::textwrite::Seen{t, {start, end}};
    CFRange range{lnx::utf16OfOffset(t, start, unit), 0};
    range.length = lnx::utf16OfOffset(t, end, unit) - range.location;
    if (name == "AXSelectedTextRange") return ok(AXValueCreate(kAXValueCFRangeType, &range));
    // The selected characters, cut from the text already read.
    std::string visible = lnx::visibleText(t);
    std::string sub;
    int64_t units = 0;
    for (size_t i = 0; i < visible.size();) {
      unsigned char c = static_cast<unsigned char>(visible[i]);
      size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
      len = std::min(len, visible.size() - i);
      if (units >= range.location && units < range.location + range.length) sub.append(visible, i, len);
      units += len == 4 ? 2 : 1;
      i += len;
    }
    return ok(CFStringCreate(sub));
  }
  if (name == "AXMenuItemMarkChar") {
    if (!isMenuItemRole(role)) return unsupported();
    bool checked = r.has(lnx::kStateChecked);
    if (r.statesStatus) return fail(r.statesStatus);
    return checked ? ok(CFStringCreate(lnx::kCheckMark)) : noValue();
  }
  if (name == "AXMenuItemCmdChar" || name == "AXMenuItemCmdModifiers" || name == "AXMenuItemCmdVirtualKey" ||
      name == "AXMenuItemCmdGlyph") {
    if (!isMenuItemRole(role) && role != lnx::kMenu) return unsupported();
    std::string written, title;
    if (AXError s = shortcutText(r, &written)) return fail(s);
    if (AXError s = r.nameOf(&title)) return fail(s);
    auto sc = lnx::rows::menuItemShortcut(lnx::toolkitOf(acc), written, lnx::rows::menuTitle(title));
    if (!sc) return noValue();
    if (name == "AXMenuItemCmdChar") return ok(CFStringCreate(sc->cmdChar));
    if (name == "AXMenuItemCmdModifiers") return ok(CFNumberCreateInt(sc->modifiers));
    auto v = name == "AXMenuItemCmdVirtualKey" ? sc->virtualKey : sc->glyph;
    return v ? ok(CFNumberCreateInt(*v)) : noValue();
  }
  if (name == "AXDocument" || name == "AXURL") {
    AXError s = kAXErrorSuccess;
    if (role == lnx::kDocumentWeb) {
      auto url = documentUrl(acc, &s);
      if (!url) return fail(s);
      return ok(name == "AXURL" ? urlValue(*url) : CFStringCreate(*url));
    }
    if (name == "AXDocument" && lnx::isWindowRole(role)) {
      // The page the window shows: its showing web document.
      std::vector<Ref> docs;
      if (AXError fs = find(acc, Want{{lnx::kDocumentWeb}, {lnx::kStateShowing}}, 1, &docs)) return fail(fs);
      if (docs.empty() && lnx::rowFor(acc).plugsOtherProcesses) docs = embeddedDocument(acc);
      if (docs.empty()) return noValue();
      auto url = documentUrl(docs[0], &s);
      return url ? ok(CFStringCreate(*url)) : fail(s);
    }
    if (name == "AXURL" && role == lnx::kLink) {
      std::string uri;
      AXError us = lnx::atspi::linkUri(acc, 0, &uri);
      if (us == kAXErrorAttributeUnsupported) return noValue();
      if (us) return fail(us);
      return uri.empty() ? noValue() : ok(urlValue(uri));
    }
    return unsupported();
  }
  return unsupported();
}

Attr readOne(Reader& r, const std::string& name) {
  const AXUIElementRef& el = r.el;
  switch (el->kind) {
    case Kind::systemWide: return systemWideAttr(name);
    case Kind::application: return applicationAttr(el, r.acc, name);
    case Kind::menu: return menuAttr(el, name);
    case Kind::systemMenu: return systemMenuAttr(el, name);
    case Kind::node: break;
  }
  Attr a = nodeAttr(r, name);
  if (r.statesStatus && a.status == kAXErrorSuccess) return fail(r.statesStatus);
  return a;
}

CFTypeRef errorValue(AXError e) {
  auto v = std::make_shared<CFValue>();
  v->kind = CFKind::error;
  v->error = e;
  return v;
}

}  // namespace lnx::read

// The platform functions, over the read side's helpers.
using namespace lnx::read;
using lnx::Ref;

AXError AXUIElementCopyAttributeValue(const AXUIElementRef& element, const std::string& attribute,
                                      CFTypeRef* value) {
  if (value) value->reset();
  Ref acc;
  if (AXError s = target(element, &acc)) return s;
  Reader r(element);
  r.acc = acc;
  Attr a = readOne(r, attribute);
  if (value) *value = a.value;
  return a.status;
}

AXError AXUIElementCopyMultipleAttributeValues(const AXUIElementRef& element,
                                               const std::vector<std::string>& attributes,
                                               uint32_t /*options*/, CFTypeRef* values) {
  if (values) values->reset();
  Ref acc;
  if (AXError s = target(element, &acc)) return s;
  Reader r(element);
  r.acc = acc;
  std::vector<CFTypeRef> out;
  for (const auto& name : attributes) {
    Attr a = readOne(r, name);
    // An element that is gone fails the whole call, as one native call would.
    if (a.status == kAXErrorInvalidUIElement || a.status == kAXErrorCannotComplete) return a.status;
    out.push_back(a.status == 0 && a.value ? a.value : errorValue(a.status ? a.status : kAXErrorNoValue));
  }
  if (values) *values = CFArrayCreate(std::move(out));
  return kAXErrorSuccess;
}

