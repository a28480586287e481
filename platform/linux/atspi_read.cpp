// The read side of the accessibility API over AT-SPI2: attributes, several
// attributes in one call, the parameterized bounds of a text range and the
// element at a point.
//
// Round trips are what a walk costs (about half a millisecond each), so what
// the application's bulk read holds (roles, names, descriptions, states,
// children, interfaces) comes from the snapshot (app_snapshot.h), and the
// calls with no bulk form (extents, key bindings) go out for a group of
// siblings at once.
#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>

#include "atspi_tree.h"
#include "linux.h"
#include "text_write.h"

using Kind = AXElementImpl::Kind;
using lnx::Ref;
namespace bus = lnx::bus;
using namespace lnx::tree;

namespace {

struct Attr {
  AXError status = kAXErrorSuccess;
  CFTypeRef value;
};

Attr fail(AXError s) { return Attr{s, nullptr}; }
Attr ok(CFTypeRef v) { return Attr{kAXErrorSuccess, std::move(v)}; }
Attr noValue() { return fail(kAXErrorNoValue); }
Attr unsupported() { return fail(kAXErrorAttributeUnsupported); }

CFTypeRef urlValue(std::string s) {
  auto v = std::make_shared<CFValue>();
  v->kind = CFKind::url;
  v->string = std::move(s);
  return v;
}

// ---- the snapshot's fields

constexpr size_t kPrefetchLimit = 1500;

// The objects whose same question is worth sending in the same batch as
// `r`'s: its tree level where a subtree prefetch met it, else its siblings;
// those `worth` accepts.
std::vector<Ref> peers(const Ref& r, const std::function<bool(const lnx::Node&)>& worth) {
  std::vector<Ref> out;
  const lnx::Node& n = lnx::node(r);
  const std::vector<Ref>* candidates = n.level.get();
  if (!candidates) {
    if (!(n.have & lnx::kParent)) return out;
    const lnx::Node& p = lnx::node(n.parent);
    if (!(p.have & lnx::kChildren)) return out;
    candidates = &p.children;
  }
  for (const Ref& k : *candidates)
    if (!(k == r) && worth(lnx::node(k))) out.push_back(k);
  return out;
}

// Peers of the same role (and showing, when it is).
std::vector<Ref> sameRoleSiblings(const Ref& r) {
  const lnx::Node& n = lnx::node(r);
  if (!(n.have & lnx::kRole)) return {};
  bool showing = (n.have & lnx::kStates) && n.has(lnx::kStateShowing);
  return peers(r, [&](const lnx::Node& k) {
    return (k.have & lnx::kRole) && k.role == n.role &&
           (!showing || ((k.have & lnx::kStates) && k.has(lnx::kStateShowing)));
  });
}

}  // namespace

namespace lnx::tree {

uint32_t roleOrInvalid(const Ref& r) {
  if (lnx::need(r, lnx::kRole)) return lnx::kInvalid;
  return lnx::node(r).role;
}

}  // namespace lnx::tree

namespace {

AXError statesOf(const Ref& r, const lnx::Node** out) {
  AXError s = lnx::need(r, lnx::kStates);
  *out = &lnx::node(r);
  // A gone object says DEFUNCT (or no longer exists).
  if (!s && (*out)->has(lnx::kStateDefunct)) return kAXErrorInvalidUIElement;
  return s;
}

}  // namespace

namespace lnx::tree {

bool hasState(const Ref& r, lnx::State st) {
  const lnx::Node* n = nullptr;
  return !statesOf(r, &n) && n->has(st);
}

}  // namespace lnx::tree

namespace {

// The visible children of an object: toolkits keep what is never shown in
// the tree (Firefox's closed pop-ups ahead of the page, GTK's closed
// popovers), which the native side does not list. One call for the child
// list where the bulk has none, one batch for their roles and states.
bool isMenuRole(uint32_t role) {
  return role == lnx::kMenu || role == lnx::kPopupMenu || role == lnx::kMenuItem || role == lnx::kCheckMenuItem ||
         role == lnx::kRadioMenuItem || role == lnx::kTearoffMenuItem;
}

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

// The roots of trees another process shows in this one's window.
std::set<Ref>& embeddedRoots() {
  static std::set<Ref> roots;
  return roots;
}

// GTK 3 shows another process's tree (WebKitGTK's page, in its web process)
// through a socket: a filler whose GetChildren answers none, while its
// ChildCount and GetChildAtIndex answer the other process's root. Asked once
// per childless filler.
void embeddedChildren(const Ref& r) {
  static std::set<Ref> asked;
  lnx::Node& n = lnx::node(r);
  if (!n.children.empty() || !(n.have & lnx::kRole) || n.role != lnx::kFiller || !asked.insert(r).second) return;
  bus::Reply count = lnx::call(lnx::property(r, "org.a11y.atspi.Accessible", "ChildCount"));
  if (count.outcome != bus::Outcome::ok) return;
  bus::Reader rd(count.message);
  int32_t c = rd.enter(DBUS_TYPE_VARIANT).i32();
  if (!rd.ok() || c <= 0 || c > 8) return;
  std::vector<bus::Message> msgs;
  for (int32_t i = 0; i < c; ++i) {
    bus::Message m = lnx::method(r, "org.a11y.atspi.Accessible", "GetChildAtIndex");
    m.i32(i);
    msgs.push_back(std::move(m));
  }
  std::vector<Ref> kids;
  for (const bus::Reply& rep : lnx::calls(msgs)) {
    if (rep.outcome != bus::Outcome::ok) return;
    bus::Reader kr(rep.message);
    Ref k = lnx::readRef(kr);
    if (!kr.ok() || k.empty() || k.path == "/org/a11y/atspi/null") return;
    kids.push_back(std::move(k));
  }
  for (const Ref& k : kids)
    if (k.bus != r.bus) embeddedRoots().insert(k);
  lnx::node(r).children = std::move(kids);
}

// The socket itself answers its states from the other process's root, which
// states nothing (WebKitGTK): a filler with no state at all is asked whether
// it holds another process's tree.
}  // namespace

namespace lnx::tree {

bool hostsOtherProcess(const Ref& r) {
  const lnx::Node& n = lnx::node(r);
  if (!(n.have & lnx::kStates) || n.states != 0 || !(n.have & lnx::kRole) || n.role != lnx::kFiller) return false;
  if (lnx::need(r, lnx::kChildren)) return false;
  embeddedChildren(r);
  const std::vector<Ref>& kids = lnx::node(r).children;
  return std::any_of(kids.begin(), kids.end(), [&](const Ref& k) { return k.bus != r.bus; });
}

}  // namespace lnx::tree

namespace {

// The showing web document of a tree another process shows in the window
// (WebKitGTK's web process): a toolkit's Collection match does not cross
// the socket, the child lists do. Breadth first, a bounded number of
// objects, most of them already read by the window's prefetch.
std::vector<Ref> embeddedDocument(const Ref& win) {
  std::vector<Ref> level{win};
  size_t seen = 0;
  while (!level.empty() && seen < kPrefetchLimit) {
    std::vector<Ref> next;
    for (const Ref& r : level) {
      std::vector<Ref> kids;
      if (childrenOf(r, &kids)) continue;
      seen += kids.size();
      for (const Ref& k : kids) {
        const lnx::Node& n = lnx::node(k);
        if (!(k.bus == win.bus) && n.role == lnx::kDocumentWeb && n.has(lnx::kStateShowing)) return {k};
        next.push_back(k);
      }
    }
    level = std::move(next);
  }
  return {};
}

// Where the toolkit's row decides (toolkit_rows.h, listedAsChild): items of
// a closed Qt menu are listed though not VISIBLE; hidden web documents and
// menu bars need SHOWING too. The toolkit is asked only then.
}  // namespace

namespace lnx::tree {

AXError childrenOf(const Ref& r, std::vector<Ref>* out) {
  if (AXError s = lnx::need(r, lnx::kChildren)) return s;
  embeddedChildren(r);
  // A window's or a menu bar's whole visible tree a level per batch, once:
  // whoever lists their children mostly walks on (a bounded number of
  // objects, for pages of thousands).
  static std::vector<Ref> prefetched;
  if ((lnx::node(r).have & lnx::kRole) &&
      (lnx::isWindowRole(lnx::node(r).role) || lnx::node(r).role == lnx::kMenuBar) &&
      std::find(prefetched.begin(), prefetched.end(), r) == prefetched.end()) {
    prefetched.push_back(r);
    if (lnx::node(r).role == lnx::kMenuBar)
      prefetchMenuBar(r);
    else
      lnx::prefetchSubtree(r, kPrefetchLimit);
  }
  std::vector<Ref> kids = lnx::node(r).children;
  // Their own child lists come in the same batch: whoever lists children
  // mostly goes on to theirs (a walk), and a batch costs one round trip.
  lnx::fetch(kids, lnx::kRole | lnx::kStates | lnx::kChildren);
  const lnx::Node& parent = lnx::node(r);
  bool inMenu = (parent.have & lnx::kRole) && isMenuRole(parent.role);
  bool embeddedRoot = embeddedRoots().count(r) > 0;
  for (const Ref& k : kids) {
    if (k.empty() || !(lnx::node(k).have & lnx::kStates)) continue;
    const lnx::Node& n = lnx::node(k);
    // A tree another process shows in this one's window is as visible as
    // the socket that shows it: WebKitGTK's root states nothing, and the
    // scroll pane under it (the page's viewport) neither VISIBLE nor SHOWING.
    if (k.bus != r.bus || embeddedRoot || hostsOtherProcess(k)) {
      out->push_back(k);
      continue;
    }
    bool visible = n.has(lnx::kStateVisible);
    bool decided = (!visible && inMenu) || (visible && !n.has(lnx::kStateShowing) &&
                                            (n.role == lnx::kDocumentWeb || n.role == lnx::kMenuBar));
    if (decided ? lnx::rows::listedAsChild(lnx::toolkitOf(k), n.role, visible, n.has(lnx::kStateShowing), inMenu)
                : visible)
      out->push_back(k);
  }
  return kAXErrorSuccess;
}

}  // namespace lnx::tree

namespace {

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

// The object attributes (xml-roles, placeholder-text...).
AXError attributesOf(const Ref& r, std::map<std::string, std::string>* out) {
  bus::Reply rep = lnx::groupCall(r, [&r] { return sameRoleSiblings(r); }, "attributes", [](const Ref& g) {
    return lnx::method(g, "org.a11y.atspi.Accessible", "GetAttributes");
  });
  if (AXError s = lnx::statusOf(rep.outcome)) return s;
  bus::Reader rd(rep.message);
  bus::Reader arr = rd.enter(DBUS_TYPE_ARRAY);
  while (!arr.atEnd() && arr.ok()) {
    bus::Reader e = arr.enter(DBUS_TYPE_DICT_ENTRY);
    std::string k = e.str();
    std::string v = e.str();
    (*out)[k] = v;
  }
  return rd.ok() ? kAXErrorSuccess : kAXErrorFailure;
}

// A string answer of a live call (a method's or a property's).
AXError stringCall(const bus::Message& m, bool isProperty, std::string* out) {
  bus::Reply rep = lnx::call(m);
  if (AXError s = lnx::statusOf(rep.outcome)) return s;
  bus::Reader rd(rep.message);
  if (isProperty) {
    bus::Reader v = rd.enter(DBUS_TYPE_VARIANT);
    *out = v.str();
  } else {
    *out = rd.str();
  }
  return rd.ok() ? kAXErrorSuccess : kAXErrorFailure;
}

bus::Message getText(const Ref& r) {
  bus::Message m = lnx::method(r, "org.a11y.atspi.Text", "GetText");
  m.i32(0).i32(-1);
  return m;
}

// GTK 4's entries answer "" to an end of -1: asked with the length, alone.
AXError textByLength(const Ref& r, std::string* out) {
  bus::Reply rep = lnx::call(lnx::property(r, "org.a11y.atspi.Text", "CharacterCount"));
  if (AXError s = lnx::statusOf(rep.outcome)) return s;
  bus::Reader rd(rep.message);
  int32_t n = rd.enter(DBUS_TYPE_VARIANT).i32();
  if (!rd.ok()) return kAXErrorFailure;
  bus::Message m = lnx::method(r, "org.a11y.atspi.Text", "GetText");
  m.i32(0).i32(n);
  return stringCall(m, false, out);
}

AXError wholeText(const Ref& r, std::string* out) {
  if (!lnx::rowFor(r).wholeTextByMinusOne) return textByLength(r, out);
  return stringCall(getText(r), false, out);
}

// The same, sent with the texts of siblings of its role.
AXError groupText(const Ref& r, std::string* out) {
  if (!lnx::rowFor(r).wholeTextByMinusOne) return textByLength(r, out);
  bus::Reply rep = lnx::groupCall(r, [&r] { return sameRoleSiblings(r); }, "text", getText);
  if (AXError s = lnx::statusOf(rep.outcome)) return s;
  bus::Reader rd(rep.message);
  *out = rd.str();
  return rd.ok() ? kAXErrorSuccess : kAXErrorFailure;
}

// ---- searching below an object

// Descendants of `r` (itself excluded), in tree order, that `match` accepts
// by role and states; the first `count` (0: all). What the snapshot already
// knows is searched first without a message; else one Collection call;
// where the toolkit has no working Collection (Qt 5, GTK 4), the plain child
// calls, a batch per tree level.

// Tree order over what is known; false when some part of the tree is not.
bool searchKnown(const Ref& r, const Want& w, size_t count, bool traverse, std::vector<Ref>* out,
                 std::set<Ref>& seen, int depth = 0) {
  const lnx::Node& n = lnx::node(r);
  if (!(n.have & lnx::kChildren) || depth > 64) return false;
  bool complete = true;
  for (const Ref& k : n.children) {
    if (!seen.insert(k).second) continue;  // listed twice, or a cycle
    const lnx::Node& kn = lnx::node(k);
    if (!(kn.have & lnx::kRole) || !(kn.have & lnx::kStates)) return false;
    if (w.matches(kn)) {
      out->push_back(k);
      if (count && out->size() >= count) return true;
    }
    if (traverse && !searchKnown(k, w, count, traverse, out, seen, depth + 1)) complete = false;
    if (count && out->size() >= count) return true;
    if (!complete) return false;
  }
  return complete;
}

AXError searchLive(const Ref& r, const Want& w, size_t count, bool traverse, std::vector<Ref>* out) {
  // Breadth first: one batch per level. Tree order within the answer is
  // kept for the first match, which is what callers ask for.
  std::vector<Ref> level{r};
  std::set<Ref> seen{r};
  for (int depth = 0; !level.empty() && depth < 64; ++depth) {
    if (AXError s = lnx::fetch(level, lnx::kChildren)) {
      if (s == kAXErrorCannotComplete) return s;
    }
    std::vector<Ref> next;
    for (const Ref& p : level)
      for (const Ref& k : lnx::node(p).children)
        if (seen.insert(k).second) next.push_back(k);
    lnx::fetch(next, lnx::kRole | lnx::kStates);
    for (const Ref& k : next)
      if ((lnx::node(k).have & lnx::kStates) && w.matches(lnx::node(k))) {
        out->push_back(k);
        if (count && out->size() >= count) return kAXErrorSuccess;
      }
    if (!traverse) break;
    level = std::move(next);
  }
  return kAXErrorSuccess;
}

// A Collection match where the toolkit's row says it answers one; else
// -25205 at once, without the round trip that would answer an error (Qt 5,
// GTK 4).
AXError collectionMatches(const Ref& r, const std::vector<uint32_t>& roles, const std::vector<uint32_t>& states,
                          int count, bool traverse, std::vector<Ref>* out) {
  if (!lnx::rowFor(r).collection) return kAXErrorAttributeUnsupported;
  return lnx::matches(r, roles, states, count, traverse, out);
}

}  // namespace

namespace lnx::tree {

AXError find(const Ref& r, const Want& w, size_t count, std::vector<Ref>* out, bool traverse) {
  std::vector<Ref> known;
  std::set<Ref> seen{r};
  if (searchKnown(r, w, count, traverse, &known, seen)) {
    *out = std::move(known);
    return kAXErrorSuccess;
  }
  std::vector<Ref> found;
  AXError s = collectionMatches(r, w.roles, w.states, static_cast<int>(count), traverse, &found);
  if (s == kAXErrorAttributeUnsupported || s == kAXErrorFailure) {
    found.clear();
    s = searchLive(r, w, count, traverse, &found);
  }
  if (s) return s;
  *out = std::move(found);
  return kAXErrorSuccess;
}

}  // namespace lnx::tree

namespace {

const std::vector<uint32_t> kWindowRoles = {lnx::kFrame, lnx::kWindow, lnx::kDialog, lnx::kAlert,
                                            lnx::kFileChooser};

// The application's windows, in the order the toolkit lists them.
}  // namespace

namespace lnx::tree {

AXError windowsOf(const Ref& app, std::vector<Ref>* out) {
  std::vector<Ref> kids;
  if (AXError s = childrenOf(app, &kids)) return s;
  for (const Ref& k : kids)
    if (lnx::isWindowRole(roleOrInvalid(k))) out->push_back(k);
  return kAXErrorSuccess;
}

}  // namespace lnx::tree

namespace {

// The active window of an application (the one the window manager focused),
// else, for the main window, the first one showing.
}  // namespace

namespace lnx::tree {

AXError activeWindow(const Ref& app, bool orShowing, Ref* out) {
  *out = Ref{};
  std::vector<Ref> wins;
  if (AXError s = windowsOf(app, &wins)) return s;
  for (const Ref& w : wins)
    if (hasState(w, lnx::kStateActive)) {
      *out = w;
      return kAXErrorSuccess;
    }
  if (orShowing)
    for (const Ref& w : wins)
      if (hasState(w, lnx::kStateShowing)) {
        *out = w;
        return kAXErrorSuccess;
      }
  return kAXErrorSuccess;
}

}  // namespace lnx::tree

namespace {

AXError menuBarOf(const Ref& app, Ref* out) {
  *out = Ref{};
  Ref win;
  if (AXError s = activeWindow(app, true, &win)) return s;
  if (win.empty()) return kAXErrorSuccess;
  std::vector<Ref> found;
  if (AXError s = find(win, Want{{lnx::kMenuBar}, {}}, 1, &found)) return s;
  if (!found.empty()) *out = found[0];
  return kAXErrorSuccess;
}

// The focused element under the active window. States change, so this one
// is asked live (one Collection match), not taken from the snapshot.
AXError focusedUnder(const Ref& app, Ref* out) {
  *out = Ref{};
  Ref win;
  if (AXError s = activeWindow(app, false, &win)) return s;
  if (win.empty()) return kAXErrorSuccess;
  std::vector<Ref> found;
  // An editable element first: LibreOffice marks its document FOCUSED as
  // well as the paragraph that has the caret.
  AXError s = collectionMatches(win, {}, {lnx::kStateFocused, lnx::kStateEditable}, 1, true, &found);
  if (!s && found.empty()) s = collectionMatches(win, {}, {lnx::kStateFocused}, 1, true, &found);
  if (s == kAXErrorAttributeUnsupported || s == kAXErrorFailure) {
    // Qt marks more than the keyboard focus FOCUSED (the current tab, a
    // text view's viewport): all of them, and the editable one first.
    found.clear();
    s = searchLive(win, Want{{}, {lnx::kStateFocused}}, 0, true, &found);
    std::stable_partition(found.begin(), found.end(),
                          [](const Ref& f) { return lnx::node(f).has(lnx::kStateEditable); });
  }
  if (s) return s;
  if (!found.empty()) *out = found[0];
  return kAXErrorSuccess;
}

// The URL of a web document, from its Document attributes.
// Firefox names it DocURL, Chromium URI (toolkit_rows.h, documentUrl).
std::optional<std::string> documentUrl(const Ref& r, AXError* status) {
  bus::Reply rep = lnx::call(lnx::method(r, "org.a11y.atspi.Document", "GetAttributes"));
  *status = lnx::statusOf(rep.outcome);
  if (*status) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> attrs;
  bus::Reader rd(rep.message);
  bus::Reader arr = rd.enter(DBUS_TYPE_ARRAY);
  while (!arr.atEnd() && arr.ok()) {
    bus::Reader e = arr.enter(DBUS_TYPE_DICT_ENTRY);
    std::string k = e.str();
    attrs.emplace_back(k, e.str());
  }
  auto url = lnx::rows::documentUrl(attrs);
  *status = !rd.ok() ? kAXErrorFailure : url ? kAXErrorSuccess : kAXErrorNoValue;
  return url;
}

// Text with each embedded object (U+FFFC) replaced by that object's own
// text, as the native side shows a paragraph with a link in it.
std::string expandEmbedded(const Ref& r, const std::string& text, int depth);

// Where the toolkit lists text runs as children too (Chromium), each object
// character is the hyperlink at its offset (Hypertext), not the n-th child.
std::string expandByHyperlinks(const Ref& r, const std::string& text, int depth) {
  std::vector<lnx::rows::EmbeddedLink> links;
  int64_t offset = 0;
  for (size_t i = 0; i < text.size(); ++offset) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool object = text.compare(i, 3, "\xEF\xBF\xBC") == 0;
    i += c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    if (!object) continue;
    bus::Message m = lnx::method(r, "org.a11y.atspi.Hypertext", "GetLinkIndex");
    m.i32(static_cast<int32_t>(offset));
    bus::Reply idx = lnx::call(m);
    if (idx.outcome != bus::Outcome::ok) continue;
    bus::Reader ir(idx.message);
    int32_t index = ir.i32();
    if (!ir.ok() || index < 0) continue;
    bus::Message lm = lnx::method(r, "org.a11y.atspi.Hypertext", "GetLink");
    lm.i32(index);
    bus::Reply link = lnx::call(lm);
    if (link.outcome != bus::Outcome::ok) continue;
    bus::Reader lr(link.message);
    Ref hyperlink = lnx::readRef(lr);
    if (!lr.ok() || hyperlink.empty()) continue;
    bus::Message om = lnx::method(hyperlink, "org.a11y.atspi.Hyperlink", "GetObject");
    om.i32(0);
    bus::Reply obj = lnx::call(om);
    if (obj.outcome != bus::Outcome::ok) continue;
    bus::Reader orr(obj.message);
    Ref target = lnx::readRef(orr);
    std::string inner;
    if (orr.ok() && !target.empty() && !wholeText(target, &inner))
      links.push_back({offset, expandEmbedded(target, inner, depth + 1)});
  }
  return lnx::rows::spellOutEmbedded(text, links);
}

std::string expandEmbedded(const Ref& r, const std::string& text, int depth) {
  if (text.find("\xEF\xBF\xBC") == std::string::npos || depth > 8) return text;
  if (lnx::rowFor(r).textRunChildren) return expandByHyperlinks(r, text, depth);
  std::vector<Ref> kids;
  if (childrenOf(r, &kids)) return text;
  std::string out;
  size_t next = 0, from = 0;
  for (size_t at; (at = text.find("\xEF\xBF\xBC", from)) != std::string::npos; from = at + 3) {
    out.append(text, from, at - from);
    if (next < kids.size()) {
      std::string inner;
      if (!wholeText(kids[next], &inner)) out += expandEmbedded(kids[next], inner, depth + 1);
      ++next;
    }
  }
  out.append(text, from, std::string::npos);
  return out;
}

// Where the extents are relative to the window (GTK 4; every toolkit of a
// Wayland client), the screen position of that window's corner (found by
// the process and the window's title); {0, 0} where they are the screen's.
}  // namespace

namespace lnx::tree {

std::optional<std::pair<int, int>> windowOffset(const Ref& r, pid_t pid) {
  if (!lnx::extentsRelativeToWindow(pid, lnx::rowFor(r).coordinates)) return std::make_pair(0, 0);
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

namespace {


// ---- one element's reads, sharing what they fetch

struct Reader {
  const AXUIElementRef& el;
  Ref acc;
  std::optional<std::string> text;  // the whole text, as AT-SPI2 gives it
  AXError statesStatus = kAXErrorSuccess;

  explicit Reader(const AXUIElementRef& e) : el(e) {}

  AXError role(uint32_t* r) {
    if (AXError s = lnx::need(acc, lnx::kRole)) return s;
    *r = lnx::node(acc).role;
    return kAXErrorSuccess;
  }

  bool has(lnx::State st) {
    const lnx::Node* n = nullptr;
    AXError s = statesOf(acc, &n);
    if (s && !statesStatus) statesStatus = s;
    return !s && n->has(st);
  }

  AXError nameOf(std::string* out) {
    if (AXError s = needAmongMenuPeers(acc, lnx::kName, false)) return s;
    *out = lnx::node(acc).name;
    return kAXErrorSuccess;
  }

  AXError keyBinding(std::string* out) {
    // The group only when the answer is not here yet: a level holds hundreds.
    if (const auto& k = lnx::node(acc).keyBinding) {
      *out = k->second;
      return k->first;
    }
    // Peers read live have no interfaces known: their menu items are asked
    // too (one without actions answers an error, read as no binding).
    auto group = peers(acc, [](const lnx::Node& kn) {
      if (kn.have & lnx::kInterfaces) return (kn.interfaces & lnx::kIfaceAction) != 0;
      return isMenuObject(kn) && kn.role != lnx::kSeparator;
    });
    return lnx::keyBindingOf(acc, group, out);
  }

  AXError extents(lnx::Extents* out, uint8_t part) {
    if (lnx::extentsHeld(acc, part)) return lnx::extentsOf(acc, {}, out, part);
    auto group = peers(acc, [](const lnx::Node& kn) {
      if (!(kn.have & lnx::kStates) || !(kn.have & lnx::kRole) || !kn.has(lnx::kStateShowing)) return false;
      if ((kn.have & lnx::kInterfaces) && !(kn.interfaces & lnx::kIfaceComponent)) return false;
      return lnx::isControl(lnx::nativeRole(kn.role, lnx::kInvalid, "", kn.has(lnx::kStateEditable),
                                            kn.has(lnx::kStateMultiLine)));
    });
    return lnx::extentsOf(acc, group, out, part);
  }

  AXError textOf(std::string* out) {
    if (!text) {
      std::string t;
      if (AXError s = groupText(acc, &t)) return s;
      text = std::move(t);
    }
    *out = *text;
    return kAXErrorSuccess;
  }

  AXError native(lnx::RoleInfo* out) {
    uint32_t r;
    if (AXError s = role(&r)) return s;
    uint32_t parent = lnx::kInvalid;
    if (isMenuRole(r) || r == lnx::kSeparator)
      if (AXError s = parentRoleOf(acc, &parent)) return s;
    std::string xmlRoles;
    if (r == lnx::kLandmark) {
      std::map<std::string, std::string> attrs;
      if (AXError s = attributesOf(acc, &attrs)) return s;
      xmlRoles = attrs["xml-roles"];
    }
    bool editable = false, multi = false;
    if (r == lnx::kComboBox || lnx::isTextRole(r) || r == lnx::kParagraph) {
      editable = has(lnx::kStateEditable);
      multi = has(lnx::kStateMultiLine);
      if (statesStatus) return statesStatus;
    }
    *out = lnx::nativeRole(r, parent, xmlRoles, editable, multi);
    return kAXErrorSuccess;
  }
};

AXUIElementRef wrapNode(const AXUIElementRef& from, const Ref& r) { return lnx::wrap(r, from->pid, Kind::node); }

// Resolves the object an element reads from, or the status a real call gives.
AXError target(const AXUIElementRef& e, Ref* out) {
  if (!e) return kAXErrorIllegalArgument;
  if (!lnx::connected()) return kAXErrorAPIDisabled;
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

Attr rect(Reader& r, bool position, uint32_t role) {
  // Items of a closed menu have no place on the screen (Qt still gives them
  // one, relative to where the menu last was; GTK 3 puts them at INT_MIN).
  if ((role == lnx::kPopupMenu || role == lnx::kMenuItem || role == lnx::kCheckMenuItem ||
       role == lnx::kRadioMenuItem) &&
      lnx::rowFor(r.acc).closedMenus == lnx::rows::ClosedMenu::itemsHidden && !r.has(lnx::kStateShowing)) {
    uint32_t parent = lnx::kInvalid;
    if (!parentRoleOf(r.acc, &parent) && parent != lnx::kMenuBar) return noValue();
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

}  // namespace

namespace lnx::tree {

bool isMenuItemRole(uint32_t role) {
  return role == lnx::kMenuItem || role == lnx::kCheckMenuItem || role == lnx::kRadioMenuItem;
}

}  // namespace lnx::tree

namespace {

// What a menu item's toolkit wrote as its shortcut (toolkit_rows.h,
// ShortcutSource): the Action key binding, aria-keyshortcuts (Chromium), or
// the accelerator label GTK 4 puts beside the title.
AXError shortcutText(Reader& r, std::string* out) {
  switch (lnx::rowFor(r.acc).shortcuts) {
    case lnx::rows::ShortcutSource::keyBinding:
      return r.keyBinding(out);
    case lnx::rows::ShortcutSource::keyBindingCall: {
      bus::Message m = lnx::method(r.acc, "org.a11y.atspi.Action", "GetKeyBinding");
      m.i32(0);
      AXError s = stringCall(m, false, out);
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
    if (AXError s = stringCall(lnx::property(acc, "org.a11y.atspi.Accessible", "AccessibleId"), true, &id))
      return fail(s);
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
      bus::Reply rep = lnx::groupCall(acc, [&acc] { return sameRoleSiblings(acc); }, "value", [](const Ref& g) {
        return lnx::property(g, "org.a11y.atspi.Value", "CurrentValue");
      });
      if (AXError s = lnx::statusOf(rep.outcome)) return fail(s);
      bus::Reader rd(rep.message);
      double d = rd.enter(DBUS_TYPE_VARIANT).dbl();
      if (!rd.ok()) return fail(kAXErrorFailure);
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
      if (docs.empty()) docs = embeddedDocument(acc);
      if (docs.empty()) return noValue();
      auto url = documentUrl(docs[0], &s);
      return url ? ok(CFStringCreate(*url)) : fail(s);
    }
    if (name == "AXURL" && role == lnx::kLink) {
      bus::Message m = lnx::method(acc, "org.a11y.atspi.Hyperlink", "GetURI");
      m.i32(0);
      std::string uri;
      AXError us = stringCall(m, false, &uri);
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

}  // namespace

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
  lnx::rows::OffsetUnit unit = lnx::offsetUnit(acc, t);
  int64_t from = lnx::offsetOfUtf16(t, std::max<int64_t>(range.location, 0), unit);
  int64_t to = lnx::offsetOfUtf16(t, std::max<int64_t>(range.location, 0) + std::max<int64_t>(range.length, 0), unit);
  bus::Message m = lnx::method(acc, "org.a11y.atspi.Text", "GetRangeExtents");
  m.i32(static_cast<int32_t>(std::min<int64_t>(from, INT32_MAX)))
      .i32(static_cast<int32_t>(std::min<int64_t>(to, INT32_MAX)))
      .u32(0);
  bus::Reply rep = lnx::call(m);
  if (AXError s = lnx::statusOf(rep.outcome)) return s;
  // Four integers, bare (GTK) or in a struct.
  bus::Reader rd(rep.message);
  bus::Reader box = rd.type() == DBUS_TYPE_STRUCT ? rd.enter(DBUS_TYPE_STRUCT) : rd;
  int32_t x = box.i32(), y = box.i32(), w = box.i32(), h = box.i32();
  if (!rd.ok() || !box.ok()) return kAXErrorFailure;
  auto offset = windowOffset(acc, element->pid);
  if (!offset) return kAXErrorNoValue;
  auto [dx, dy] = *offset;
  CGRect rect{{static_cast<double>(x) + dx, static_cast<double>(y) + dy},
              {static_cast<double>(w), static_cast<double>(h)}};
  if (value) *value = AXValueCreate(kAXValueCGRectType, &rect);
  return kAXErrorSuccess;
}
