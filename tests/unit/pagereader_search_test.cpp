// The bounded breadth-first search on plain trees: order, the four limits
// and how the examiner steers the walk.
#include <gtest/gtest.h>

#include <map>

// By path: fieldwright has a search.h of its own on the include path too.
#include "../../pagereader/search.h"

namespace {

using pagereader::allChildren;
using pagereader::boundedSearch;
using pagereader::SearchEnd;
using pagereader::SearchLimits;
using pagereader::Step;

struct Walk {
  std::vector<int> examined;
  SearchEnd end;
};

// Runs the search over `tree` (node -> children) from node 0. Each
// examination costs `costSeconds` on a fake clock that starts at 100 s.
Walk walk(const std::map<int, std::vector<int>>& tree, const SearchLimits& limits,
          std::map<int, Step> steps = {}, double costSeconds = 0) {
  Walk w;
  double clock = 100;
  w.end = boundedSearch(
      0, limits, [&] { return clock; },
      [&](int n) {
        auto it = tree.find(n);
        return it == tree.end() ? std::vector<int>{} : it->second;
      },
      [&](int n) {
        w.examined.push_back(n);
        clock += costSeconds;
        auto it = steps.find(n);
        return it == steps.end() ? Step::descend : it->second;
      });
  return w;
}

constexpr SearchLimits kWide{10, 1000, 100, allChildren};

TEST(BoundedSearch, ShallowerElementsFirstThenChildOrder) {
  // 0 -> [1, 2], 1 -> [3, 4]: a text at 2 (level 1) comes before texts at 3 and 4
  // (level 2) although 1, their parent, is listed first.
  Walk w = walk({{0, {1, 2}}, {1, {3, 4}}, {2, {5}}}, kWide);
  EXPECT_EQ(w.examined, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(w.end.taken, 6);
  EXPECT_FALSE(w.end.dropped || w.end.deadlinePassed || w.end.stopped);
}

TEST(BoundedSearch, LevelLimitDropsDeeperEntriesAndCountsThem) {
  // A chain 0-1-2-3-4 with the deepest level 2: 3 is queued, taken, dropped;
  // 4 is never queued.
  Walk w = walk({{0, {1}}, {1, {2}}, {2, {3}}, {3, {4}}}, {10, 1000, 2, allChildren});
  EXPECT_EQ(w.examined, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(w.end.taken, 4);
  EXPECT_TRUE(w.end.dropped);
}

TEST(BoundedSearch, EntryLimitDrainsTheQueue) {
  // Root with five children, each with one child; three entries examined.
  // The third (node 2) still queues its child; everything after is dropped.
  std::map<int, std::vector<int>> tree{{0, {1, 2, 3, 4, 5}}, {1, {11}}, {2, {12}},
                                       {3, {13}},          {4, {14}}, {5, {15}}};
  Walk w = walk(tree, {10, 3, 100, allChildren});
  EXPECT_EQ(w.examined, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(w.end.taken, 8);  // 0, 1, 2 examined; 3, 4, 5, 11, 12 dropped
  EXPECT_TRUE(w.end.dropped);

  Walk exact = walk(tree, {10, 11, 100, allChildren});  // exactly the tree's size
  EXPECT_EQ(exact.end.taken, 11);
  EXPECT_FALSE(exact.end.dropped);
}

TEST(BoundedSearch, ChildLimitTakesTheFirstChildren) {
  Walk w = walk({{0, {1, 2, 3, 4}}, {1, {5, 6, 7}}}, {10, 1000, 100, 2});
  EXPECT_EQ(w.examined, (std::vector<int>{0, 1, 2, 5, 6}));
  EXPECT_FALSE(w.end.dropped);  // children beyond the limit are not entries
}

TEST(BoundedSearch, DeadlineStopsOnlyOnceTheClockIsLater) {
  // Each examination costs 1 s and the deadline is 2 s after the start: the
  // third element is taken exactly at the deadline, the fourth is not.
  std::map<int, std::vector<int>> flat{{0, {1, 2, 3, 4}}};
  Walk w = walk(flat, {2, 1000, 100, allChildren}, {}, 1.0);
  EXPECT_EQ(w.examined, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(w.end.taken, 3);
  EXPECT_TRUE(w.end.deadlinePassed);
  EXPECT_FALSE(w.end.dropped);

  Walk inTime = walk(flat, {2, 1000, 100, allChildren}, {}, 0.4);
  EXPECT_EQ(inTime.examined.size(), 5u);
  EXPECT_FALSE(inTime.end.deadlinePassed);
}

TEST(BoundedSearch, LeafAndStop) {
  std::map<int, std::vector<int>> tree{{0, {1, 2, 3}}, {1, {4}}, {2, {5}}};
  Walk leaf = walk(tree, kWide, {{1, Step::leaf}});
  EXPECT_EQ(leaf.examined, (std::vector<int>{0, 1, 2, 3, 5}));

  Walk stop = walk(tree, kWide, {{2, Step::stop}});
  EXPECT_EQ(stop.examined, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(stop.end.stopped);
  EXPECT_EQ(stop.end.taken, 3);

  Walk rootLeaf = walk(tree, kWide, {{0, Step::leaf}});
  EXPECT_EQ(rootLeaf.examined, (std::vector<int>{0}));
}

}  // namespace
