// The bounded breadth-first search for the one focused text element under a
// root, generic over the node type: the tree is given through callbacks so
// that the same code runs on accessibility elements and on test trees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fieldwright {

// The roles an element must have to be found by the search.
inline bool isTextRole(std::string_view role) {
  return role == "AXTextArea" || role == "AXTextField" || role == "AXComboBox" ||
         role == "AXSearchField";
}

constexpr int64_t searchMaxNodes = 600;
constexpr int64_t searchMaxDepth = 40;

// children(node) -> std::vector<Node>; role(node) -> text; focused(node) ->
// bool; withinBudget() -> bool, asked before every node and once at the end.
// Gives a node only after a complete visit of the tree within every bound
// that met exactly one focused text-role node; every early stop gives nothing.
template <typename Node, typename Children, typename Role, typename Focused, typename Budget>
std::optional<Node> uniqueFocusedTextDescendant(const Node& root, Children&& children, Role&& role,
                                                Focused&& focused, Budget&& withinBudget,
                                                int64_t maxNodes = searchMaxNodes,
                                                int64_t maxDepth = searchMaxDepth) {
  // Entries are never removed: the queue is also the record of every node
  // queued, which is what the node bound counts.
  std::vector<std::pair<Node, int64_t>> queue;
  const size_t limit = maxNodes < 0 ? 0 : static_cast<size_t>(maxNodes);
  queue.reserve(limit < 64 ? limit + 1 : 64);
  queue.emplace_back(root, 0);
  std::optional<Node> found;
  size_t head = 0;
  while (head < queue.size()) {
    if (head == limit) return std::nullopt;
    if (!withinBudget()) return std::nullopt;
    // Copied: appending the children may move the queue's storage.
    Node node = queue[head].first;
    int64_t depth = queue[head].second;
    // The focus flag is asked only of text-role nodes (one read saved per node).
    if (isTextRole(role(node)) && focused(node)) {
      if (found) return std::nullopt;  // a second one: not unique
      found = node;
    }
    std::vector<Node> kids = children(node);
    if (!kids.empty() && depth >= maxDepth) return std::nullopt;
    if (queue.size() + kids.size() > limit) return std::nullopt;
    for (auto& kid : kids) queue.emplace_back(std::move(kid), depth + 1);
    ++head;
  }
  if (!withinBudget()) return std::nullopt;
  return found;
}

}  // namespace fieldwright
