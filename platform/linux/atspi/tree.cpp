// The tree as the reads walk it (atspi/tree.h): visible children, the
// peers whose questions share a batch, states, and the trees another process
// shows in a window (WebKitGTK's socket).
#include <algorithm>
#include <functional>
#include <set>

#include "atspi/read.h"

namespace lnx::read {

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

}  // namespace lnx::read

namespace lnx::tree {

uint32_t roleOrInvalid(const Ref& r) {
  if (lnx::need(r, lnx::kRole)) return lnx::kInvalid;
  return lnx::node(r).role;
}

}  // namespace lnx::tree

namespace lnx::read {

AXError statesOf(const Ref& r, const lnx::Node** out) {
  AXError s = lnx::need(r, lnx::kStates);
  *out = &lnx::node(r);
  // A gone object says DEFUNCT (or no longer exists).
  if (!s && (*out)->has(lnx::kStateDefunct)) return kAXErrorInvalidUIElement;
  return s;
}

}  // namespace lnx::read

namespace lnx::tree {

bool hasState(const Ref& r, lnx::State st) {
  const lnx::Node* n = nullptr;
  return !statesOf(r, &n) && n->has(st);
}

}  // namespace lnx::tree

namespace lnx::read {

// The roots of trees another process shows in this one's window.
std::set<Ref>& embeddedRoots() {
  static std::set<Ref> roots;
  return roots;
}

// GTK 3 shows another process's tree (WebKitGTK's page, in its web process)
// through a socket: a filler whose GetChildren answers none, while its
// ChildCount and GetChildAtIndex answer the other process's root. Asked once
// per childless filler, where the toolkit has such sockets (atspi/toolkit_rows.h,
// plugsOtherProcesses).
void embeddedChildren(const Ref& r) {
  static std::set<Ref> asked;
  lnx::Node& n = lnx::node(r);
  if (!n.children.empty() || !(n.have & lnx::kRole) || n.role != lnx::kFiller ||
      !lnx::rowFor(r).plugsOtherProcesses || !asked.insert(r).second)
    return;
  int32_t c = 0;
  if (lnx::atspi::childCount(r, &c) || c <= 0 || c > 8) return;
  std::vector<Ref> kids;
  if (lnx::atspi::childrenAtIndices(r, c, &kids)) return;
  for (const Ref& k : kids)
    if (k.empty() || k.path == lnx::atspi::kNullPath) return;
  for (const Ref& k : kids)
    if (k.bus != r.bus) embeddedRoots().insert(k);
  lnx::node(r).children = std::move(kids);
}

}  // namespace lnx::read

namespace lnx::tree {

// The socket itself answers its states from the other process's root, which
// states nothing (WebKitGTK): a filler with no state at all is asked whether
// it holds another process's tree.
bool hostsOtherProcess(const Ref& r) {
  const lnx::Node& n = lnx::node(r);
  if (!(n.have & lnx::kStates) || n.states != 0 || !(n.have & lnx::kRole) || n.role != lnx::kFiller) return false;
  if (lnx::need(r, lnx::kChildren)) return false;
  embeddedChildren(r);
  const std::vector<Ref>& kids = lnx::node(r).children;
  return std::any_of(kids.begin(), kids.end(), [&](const Ref& k) { return k.bus != r.bus; });
}

// The visible children of an object: toolkits keep what is never shown in
// the tree (Firefox's closed pop-ups ahead of the page, GTK's closed
// popovers), which the native side does not list. One call for the child
// list where the bulk has none, one batch for their roles and states.
//
// Where the toolkit's row decides (atspi/toolkit_rows.h, listedAsChild): items of
// a closed Qt menu are listed though not VISIBLE; hidden web documents and
// menu bars need SHOWING too. The toolkit is asked only then.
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
