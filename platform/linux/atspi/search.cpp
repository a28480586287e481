// Searching below an object: what the snapshot knows, else one Collection
// match, else the plain child calls a level per batch; and the focused
// element, which is asked live.
#include <algorithm>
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
  AXError s = collectionMatches(win, {}, {lnx::kStateFocused}, 0, true, &found);
  if (s == kAXErrorAttributeUnsupported || s == kAXErrorFailure) {
    found.clear();
    s = searchLive(win, Want{{}, {lnx::kStateFocused}}, 0, true, &found);
  }
  if (s) return s;
  *out = keyboardFocus(found);
  return kAXErrorSuccess;
}

}  // namespace lnx::read
