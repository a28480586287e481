// The bounded breadth-first search that every tree walk of pagereader runs,
// and the attribute reads the walks share.
//
// A search keeps a first-in-first-out queue of (element, level) entries and
// stops at its deadline; it takes at most `maxEntries` entries seriously
// (later ones are taken off and dropped), examines nothing deeper than
// `maxLevel` and queues at most `maxChildren` children of each element.
// Together the limits bound the time of a run however large the page is.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"

namespace pagereader {

struct SearchLimits {
  double seconds;      // deadline, from the start of the search
  int64_t maxEntries;  // entries examined; the ones taken after are dropped
  int64_t maxLevel;    // deepest level examined (the root is level 0)
  size_t maxChildren;  // children queued per element, the first ones in list order
};

inline constexpr size_t allChildren = std::numeric_limits<size_t>::max();

// What the search does after examining an element.
enum class Step {
  descend,  // queue its children
  leaf,     // do not look below it
  stop,     // the search has found what it wanted
};

struct SearchEnd {
  int64_t taken = 0;            // entries taken off the queue, dropped ones included
  bool deadlinePassed = false;  // the walk was cut by the deadline
  bool dropped = false;         // an entry was dropped for the entry or the level limit
  bool stopped = false;         // the examiner returned Step::stop
};

// The one search loop. `now()` gives seconds, `children(e)` the element's
// children in order, `examine(e)` the Step for an element. Elements are
// abstract so that the loop can be exercised on plain trees.
template <class Element, class Now, class Children, class Examine>
SearchEnd boundedSearch(Element root, const SearchLimits& limits, Now&& now, Children&& children,
                        Examine&& examine) {
  struct Entry {
    Element element;
    int64_t level;
  };
  std::deque<Entry> queue;
  queue.push_back({std::move(root), 0});
  SearchEnd end;
  const double deadline = now() + limits.seconds;
  while (!queue.empty()) {
    if (now() > deadline) {
      end.deadlinePassed = true;
      break;
    }
    Entry entry = std::move(queue.front());
    queue.pop_front();
    ++end.taken;
    // Past the entry limit every entry is dropped, so nothing new is queued
    // and the queue drains.
    if (end.taken > limits.maxEntries || entry.level > limits.maxLevel) {
      end.dropped = true;
      continue;
    }
    Step step = examine(entry.element);
    if (step == Step::stop) {
      end.stopped = true;
      break;
    }
    if (step == Step::leaf) continue;
    auto kids = children(entry.element);
    size_t n = std::min(kids.size(), limits.maxChildren);
    for (size_t i = 0; i < n; ++i) queue.push_back({std::move(kids[i]), entry.level + 1});
  }
  return end;
}

// The search over the accessibility tree: children read by getChildren,
// time from the wall clock.
SearchEnd searchTree(const AXUIElementRef& root, const SearchLimits& limits,
                     const std::function<Step(const AXUIElementRef&)>& examine);

// The attribute as text when the read succeeds with a text value.
std::optional<std::string> getString(const AXUIElementRef& element, const std::string& attribute);
// The attribute's text value whatever status came with it; empty without one.
// Roles and subroles are read this way.
std::string getLooseString(const AXUIElementRef& element, const std::string& attribute);
// "AXRole" as getLooseString reads it.
std::string getRole(const AXUIElementRef& element);
// "AXChildren" when the read succeeds with a list of elements; else empty.
std::vector<AXUIElementRef> getChildren(const AXUIElementRef& element);

}  // namespace pagereader
