// The tree of an application as the read side walks it, shared by the
// attribute reads (atspi/read.cpp) and the hit test (atspi/hit_test.cpp):
// visible children, windows, searches below an object, and where a
// toolkit's window-relative extents are counted from.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "atspi/app_snapshot.h"
#include "atspi/core.h"

namespace lnx::tree {

// The role of an object, or kInvalid where it cannot be read.
uint32_t roleOrInvalid(const Ref& r);
// Whether an object has a state (false where its states cannot be read).
bool hasState(const Ref& r, State st);
// Whether an object holds a tree another process shows in its window
// (WebKitGTK's socket for its web process).
bool hostsOtherProcess(const Ref& r);
// The children the native side lists: visible ones, by the toolkit's row.
AXError childrenOf(const Ref& r, std::vector<Ref>* out);

// Descendants of `r` (itself excluded), in tree order, with one of `roles`
// (none: any) and all of `states`.
struct Want {
  std::vector<uint32_t> roles;   // any of them (none: any role)
  std::vector<uint32_t> states;  // all of them
  bool matches(const lnx::Node& n) const {
    if (!roles.empty() && std::find(roles.begin(), roles.end(), n.role) == roles.end()) return false;
    for (uint32_t s : states)
      if (!n.has(static_cast<lnx::State>(s))) return false;
    return true;
  }
};

// The first `count` (0: all) such descendants: from what the snapshot
// knows, else one Collection match, else the plain child calls.
AXError find(const Ref& r, const Want& w, size_t count, std::vector<Ref>* out, bool traverse = true);

// The application's windows, in the order the toolkit lists them.
AXError windowsOf(const Ref& app, std::vector<Ref>* out);
// The active window of an application, else (orShowing) the first showing.
AXError activeWindow(const Ref& app, bool orShowing, Ref* out);
// Where the extents are relative to the window (GTK 4; every toolkit of a
// Wayland client), the screen position of that window's corner; {0, 0}
// where they are the screen's; nothing where no one says where the window
// is (a position then has no value).
std::optional<std::pair<int, int>> windowOffset(const Ref& r, pid_t pid);

}  // namespace lnx::tree
