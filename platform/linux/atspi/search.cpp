// Searching below an object: what the snapshot knows, else one Collection
// match, else the plain child calls a level per batch; and the focused
// element, which is asked live.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "atspi/read.h"

namespace lnx::read {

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
  // kept for the first match, which is what callers ask for. A closed
  // container is searched in what it shows only.
  std::vector<Ref> level{r};
  std::set<Ref> seen{r};
  for (int depth = 0; !level.empty() && depth < 64; ++depth) {
    if (AXError s = lnx::fetch(level, lnx::kChildren)) {
      if (s == kAXErrorCannotComplete) return s;
    }
    std::vector<Ref> next;
    for (const Ref& p : level)
      for (const Ref& k : lnx::node(p).closed ? shownOfClosed(p) : lnx::node(p).children)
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

// A toolkit's Collection match visits every object under where it starts,
// in order, until it has found `count` (GTK's bridge asks a closed container
// for each of its children too): it never starts above a closed container.
// Where the snapshot knows one under `r`, the match is split: one match
// below each subtree beside the way down to it (one batch), the objects on
// that way matched from the snapshot, and the closed container searched in
// what it shows. A bulk reply holds every object with its parent, closed
// containers included (their descendants aside): the ways down are found
// from the containers up. Without one (LibreOffice, which is never
// bulk-read; a bulk that failed), the tree under `r` is asked first, a level
// per batch (a closed container is told by its states before its children
// would be asked), up to kPrefetchLimit objects. Where the snapshot knows no
// closed container under `r`, one match under it, as before.
namespace {

void knowSubtree(const Ref& r) {
  std::vector<Ref> level{r};
  std::set<Ref> seen{r};
  size_t asked = 0;
  for (int depth = 0; !level.empty() && depth < 64 && asked < kPrefetchLimit; ++depth) {
    // A menu holds items, never a closed container: GTK 3's menus (whose
    // children the bulk does not give) are left to the match.
    std::vector<Ref> missing;
    for (const Ref& p : level) {
      const lnx::Node& n = lnx::node(p);
      if (!(n.have & lnx::kChildren) && !((n.have & lnx::kRole) && lnx::isMenuHolderRole(n.role))) missing.push_back(p);
    }
    asked += missing.size();
    if (!missing.empty() && lnx::fetch(missing, lnx::kStates | lnx::kChildren) == kAXErrorCannotComplete) return;
    std::vector<Ref> next;
    for (const Ref& p : level)
      if (lnx::node(p).have & lnx::kChildren)
        for (const Ref& k : lnx::node(p).children)
          if (seen.insert(k).second) {
            next.push_back(k);
            // The way back up from a closed container (waysDown).
            lnx::Node& kn = lnx::node(k);
            if (!(kn.have & lnx::kParent)) {
              kn.parent = p;
              kn.have |= lnx::kParent;
            }
          }
    level = std::move(next);
  }
}

// Whether the snapshot knows every object under `r` (a closed container's
// children aside).
bool knownWhole(const Ref& r, std::map<Ref, bool>& memo, int depth = 0) {
  auto it = memo.find(r);
  if (it != memo.end()) return it->second;
  memo[r] = true;  // an application may list a cycle
  const lnx::Node& n = lnx::node(r);
  bool whole = (n.have & lnx::kChildren) && depth <= 64;
  if (whole)
    for (const Ref& k : n.children) {
      const lnx::Node& kn = lnx::node(k);
      if (!(kn.have & lnx::kRole) || !(kn.have & lnx::kStates) || !knownWhole(k, memo, depth + 1)) {
        whole = false;
        break;
      }
    }
  return memo[r] = whole;
}

// The chain from `c` up to `r` (`r` excluded), or nothing where `c` is not
// below `r`.
std::vector<Ref> chainUp(const Ref& c, const Ref& r) {
  std::vector<Ref> chain;
  Ref at = c;
  for (int depth = 0; depth < 64 && !at.empty(); ++depth) {
    if (at == r) return chain;
    chain.push_back(at);
    const lnx::Node& n = lnx::node(at);
    if (!(n.have & lnx::kParent)) break;
    at = n.parent;
  }
  return {};
}

// The objects on the way from `r` down to each closed container the
// snapshot knows below it, by the containers' parents (a bulk read gives
// every object's parent, where the child lists may have gaps).
std::set<Ref> waysDown(const Ref& r) {
  // The suspects below `r` are counted first (one batch): those past the
  // bound are closed.
  std::vector<Ref> suspects;
  for (const Ref& s : lnx::suspectsSeen())
    if (s.bus == r.bus && !chainUp(s, r).empty()) suspects.push_back(s);
  lnx::settleContainers(suspects);
  std::set<Ref> way;
  for (const Ref& c : lnx::closedSeen()) {
    if (c.bus != r.bus) continue;
    std::vector<Ref> chain = chainUp(c, r);
    way.insert(chain.begin(), chain.end());
  }
  return way;
}

// One step of the split below `r`, in tree order: each child, matched from
// the snapshot itself, then searched by one match below it (`below`), or in
// what it shows (a closed container), or split further (on a way down).
struct Piece {
  Ref ref;
  enum Kind : uint8_t { self, below, shown } kind;
};

void split(const Ref& r, const std::set<Ref>& way, std::vector<Piece>* out, int depth = 0) {
  lnx::fetch({r}, lnx::kChildren);
  for (const Ref& k : lnx::node(r).children) {
    const lnx::Node& kn = lnx::node(k);
    out->push_back({k, Piece::self});
    if (lnx::closedContainer(kn)) out->push_back({k, Piece::shown});
    else if (depth < 64 && way.count(k)) split(k, way, out, depth + 1);
    else out->push_back({k, Piece::below});
  }
}

}  // namespace

AXError coveredMatches(const Ref& r, const Want& w, int count, std::vector<Ref>* out) {
  if (!lnx::rowFor(r).collection) return kAXErrorAttributeUnsupported;
  // Without a bulk reply in hand nothing tells where closed containers are:
  // the tree under `r` is asked first.
  if (!lnx::bulkHeld(r.bus)) knowSubtree(r);
  std::set<Ref> way = waysDown(r);
  if (way.empty()) return lnx::matches(r, w.roles, w.states, count, true, out);
  std::vector<Piece> pieces;
  split(r, way, &pieces);
  // The objects' own states, then one batch of matches below the subtrees
  // the snapshot does not know whole (those it does are searched in it).
  std::vector<Ref> selves;
  for (const Piece& p : pieces)
    if (p.kind == Piece::self) selves.push_back(p.ref);
  lnx::fetch(selves, lnx::kRole | lnx::kStates);
  std::map<Ref, bool> whole;
  std::vector<bus::Message> msgs;
  for (const Piece& p : pieces)
    if (p.kind == Piece::below && !knownWhole(p.ref, whole))
      msgs.push_back(lnx::atspi::matchesCall(p.ref, w.roles, w.states, count, true));
  std::vector<bus::Reply> got = msgs.empty() ? std::vector<bus::Reply>() : lnx::walkCalls(msgs);
  size_t next = 0;
  std::vector<Ref> found;
  AXError first = kAXErrorSuccess;
  for (const Piece& p : pieces) {
    if (count > 0 && found.size() >= static_cast<size_t>(count)) break;
    if (p.kind == Piece::self) {
      const lnx::Node& n = lnx::node(p.ref);
      if ((n.have & lnx::kStates) && (n.have & lnx::kRole) && w.matches(n)) found.push_back(p.ref);
    } else if (p.kind == Piece::below) {
      std::vector<Ref> some;
      if (knownWhole(p.ref, whole)) {
        std::set<Ref> seen{p.ref};
        searchKnown(p.ref, w, 0, true, &some, seen);
      } else if (AXError s = lnx::atspi::matchesReply(got[next++], p.ref, &some); s && !first) {
        first = s;
      }
      found.insert(found.end(), some.begin(), some.end());
    } else {
      const std::vector<Ref>& kids = shownOfClosed(p.ref);
      lnx::fetch(kids, lnx::kRole | lnx::kStates);
      for (const Ref& k : kids)
        if ((lnx::node(k).have & lnx::kStates) && w.matches(lnx::node(k))) found.push_back(k);
    }
  }
  if (found.empty() && first) return first;
  if (count > 0 && found.size() > static_cast<size_t>(count)) found.resize(static_cast<size_t>(count));
  *out = std::move(found);
  return kAXErrorSuccess;
}

}  // namespace lnx::read

namespace lnx::tree {

AXError find(const Ref& r, const Want& w, size_t count, std::vector<Ref>* out, bool traverse) {
  std::vector<Ref> known;
  std::set<Ref> seen{r};
  if (searchKnown(r, w, count, traverse, &known, seen)) {
    *out = std::move(known);
    return kAXErrorSuccess;
  }
  std::vector<Ref> found;
  AXError s = traverse ? coveredMatches(r, w, static_cast<int>(count), &found)
                       : collectionMatches(r, w.roles, w.states, static_cast<int>(count), traverse, &found);
  if (s == kAXErrorAttributeUnsupported || s == kAXErrorFailure) {
    found.clear();
    s = searchLive(r, w, count, traverse, &found);
  }
  if (s) return s;
  *out = std::move(found);
  return kAXErrorSuccess;
}

}  // namespace lnx::tree

namespace lnx::read {

// Of the objects that say FOCUSED, the one with the keyboard focus that
// holds the text (atspi/toolkit_rows.h, keyboardFocus). Their roles, states and
// interfaces are asked only where more than one says it.
Ref keyboardFocus(const std::vector<Ref>& found) {
  if (found.size() < 2) return found.empty() ? Ref{} : found[0];
  lnx::fetch(found, lnx::kRole | lnx::kStates | lnx::kInterfaces);
  std::vector<lnx::rows::FocusCandidate> seen;
  for (const Ref& f : found) {
    const lnx::Node& n = lnx::node(f);
    seen.push_back({(n.have & lnx::kRole) ? n.role : lnx::kInvalid,
                    (n.have & lnx::kStates) && n.has(lnx::kStateEditable),
                    (n.have & lnx::kInterfaces) && (n.interfaces & lnx::kIfaceText)});
  }
  auto k = lnx::rows::keyboardFocus(seen);
  return k ? found[*k] : Ref{};
}

// The focused element under the active window. States change, so this one
// is asked live (one Collection match for every FOCUSED object), not taken
// from the snapshot.
AXError focusedUnder(const Ref& app, Ref* out) {
  *out = Ref{};
  Ref win;
  if (AXError s = activeWindow(app, false, &win)) return s;
  if (win.empty()) return kAXErrorSuccess;
  std::vector<Ref> found;
  AXError s = coveredMatches(win, Want{{}, {lnx::kStateFocused}}, 0, &found);
  if (s == kAXErrorAttributeUnsupported || s == kAXErrorFailure) {
    found.clear();
    s = searchLive(win, Want{{}, {lnx::kStateFocused}}, 0, true, &found);
  }
  if (s) return s;
  *out = keyboardFocus(found);
  return kAXErrorSuccess;
}

}  // namespace lnx::read
