// The generic focused-text search over a small in-memory tree.
#include <gtest/gtest.h>

#include "search.h"

namespace {

using fieldwright::uniqueFocusedTextDescendant;

struct TestNode {
  std::string role;
  bool focused = false;
  std::vector<int> kids;
};

struct Tree {
  std::vector<TestNode> nodes;
  int roleCalls = 0, focusCalls = 0;

  int add(std::string role, bool focused = false, int parent = -1) {
    nodes.push_back({std::move(role), focused, {}});
    int id = static_cast<int>(nodes.size()) - 1;
    if (parent >= 0) nodes[static_cast<size_t>(parent)].kids.push_back(id);
    return id;
  }
  // A chain of `length` groups under `from`; returns the deepest.
  int chain(int from, int length) {
    for (int i = 0; i < length; ++i) from = add("AXGroup", false, from);
    return from;
  }

  // Runs the search; `budgetCalls` true answers before the budget turns false.
  std::optional<int> search(int64_t maxNodes = 600, int64_t maxDepth = 40,
                            int budgetCalls = 1 << 30) {
    int asked = 0;
    return uniqueFocusedTextDescendant(
        0, [this](int n) { return nodes[static_cast<size_t>(n)].kids; },
        [this](int n) {
          ++roleCalls;
          return nodes[static_cast<size_t>(n)].role;
        },
        [this](int n) {
          ++focusCalls;
          return nodes[static_cast<size_t>(n)].focused;
        },
        [&asked, budgetCalls] { return asked++ < budgetCalls; }, maxNodes, maxDepth);
  }
};

TEST(FocusSearch, FindsTheOneFocusedTextField) {
  Tree t;
  int root = t.add("AXWindow");
  t.add("AXButton", true, root);  // focused but not a text role
  int deep = t.chain(root, 2);
  int field = t.add("AXTextField", true, deep);
  t.add("AXTextArea", false, deep);
  EXPECT_EQ(t.search(), field);
  // The focus flag is asked only of the two text-role nodes.
  EXPECT_EQ(t.focusCalls, 2);
}

TEST(FocusSearch, EveryTextRoleCounts) {
  for (const char* role : {"AXTextArea", "AXTextField", "AXComboBox", "AXSearchField"}) {
    Tree t;
    int root = t.add("AXWindow");
    int field = t.add(role, true, root);
    EXPECT_EQ(t.search(), field) << role;
  }
  Tree t;
  int root = t.add("AXWindow");
  t.add("AXStaticText", true, root);
  t.add("axtextfield", true, root);
  EXPECT_EQ(t.search(), std::nullopt);
}

TEST(FocusSearch, NotUniqueOrNothingFocused) {
  Tree two;
  int root = two.add("AXWindow");
  two.add("AXTextField", true, two.chain(root, 3));
  two.add("AXSearchField", true, root);
  EXPECT_EQ(two.search(), std::nullopt);

  Tree button;
  button.add("AXButton", true);
  EXPECT_EQ(button.search(), std::nullopt);

  Tree rootItself;  // the root is searched too
  rootItself.add("AXTextArea", true);
  EXPECT_EQ(rootItself.search(), 0);
}

TEST(FocusSearch, DepthBound) {
  Tree leaf;  // a focused field at depth 40 without children is found
  int field = leaf.add("AXTextField", true, leaf.chain(leaf.add("AXWindow"), 39));
  EXPECT_EQ(leaf.search(), field);

  Tree parent;  // any node at depth 40 with children ends the search
  int at40 = parent.add("AXTextField", true, parent.chain(parent.add("AXWindow"), 39));
  parent.add("AXGroup", false, at40);
  EXPECT_EQ(parent.search(), std::nullopt);

  Tree shallow;  // a smaller depth bound, same rule
  int f = shallow.add("AXTextField", true, shallow.chain(shallow.add("AXWindow"), 2));
  EXPECT_EQ(shallow.search(600, 3), f);
  EXPECT_EQ(shallow.search(600, 2), std::nullopt);
}

TEST(FocusSearch, NodeBound) {
  auto flat = [](int total) {
    Tree t;
    int root = t.add("AXWindow");
    t.add("AXTextField", true, root);  // the only candidate, first child of the root
    while (static_cast<int>(t.nodes.size()) < total) t.add("AXGroup", false, root);
    return t;
  };
  Tree exactly600 = flat(600);
  EXPECT_EQ(exactly600.search(), 1);
  Tree over = flat(601);
  EXPECT_EQ(over.search(), std::nullopt);
  // The bound also holds for trees that reach it through deep levels.
  Tree nested;
  int g = nested.add("AXWindow");
  nested.add("AXTextField", true, g);
  for (int i = 0; i < 30; ++i) {
    int next = nested.add("AXGroup", false, g);
    for (int k = 0; k < 19; ++k) nested.add("AXGroup", false, next);
    g = next;
  }
  ASSERT_EQ(nested.nodes.size(), 602u);
  EXPECT_EQ(nested.search(), std::nullopt);
  EXPECT_EQ(nested.search(602), 1);
}

TEST(FocusSearch, ZeroOrNegativeNodesLooksAtNothing) {
  for (int64_t maxNodes : {int64_t{0}, int64_t{-5}}) {
    Tree t;
    t.add("AXTextField", true);
    EXPECT_EQ(t.search(maxNodes), std::nullopt) << maxNodes;
    EXPECT_EQ(t.roleCalls, 0) << maxNodes;
  }
}

TEST(FocusSearch, BudgetIsAskedBeforeEveryNodeAndAtTheEnd) {
  auto tree = [] {
    Tree t;
    int root = t.add("AXWindow");
    t.add("AXTextField", true, root);
    t.add("AXGroup", false, root);
    return t;  // three nodes: four budget questions
  };
  Tree enough = tree();
  EXPECT_EQ(enough.search(600, 40, 4), 1);
  Tree endsFalse = tree();  // false only at the final question
  EXPECT_EQ(endsFalse.search(600, 40, 3), std::nullopt);
  EXPECT_EQ(endsFalse.roleCalls, 3);
  Tree midway = tree();  // found already, then the budget runs out
  EXPECT_EQ(midway.search(600, 40, 2), std::nullopt);
  EXPECT_EQ(midway.roleCalls, 2);
  Tree none = tree();
  EXPECT_EQ(none.search(600, 40, 0), std::nullopt);
  EXPECT_EQ(none.roleCalls, 0);
}

}  // namespace
