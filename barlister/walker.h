// The menu walker: one application's menu bar as a bounded, flat listing
// (at most 800 items, three menu levels, within a time budget counted from
// program start), with dynamic and user-content items blanked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dynamic.h"
#include "platform.h"
#include "shortcuts.h"

namespace barlister {

constexpr int64_t maxItems = 800;
constexpr int maxDepth = 3;

// Read as the very first action of the program.
extern uint64_t startedAt;
// Whole milliseconds since startedAt, truncated.
int64_t elapsedMs();

// Built by buildWalkerTables() at start.
extern std::vector<std::string> kMenuItemAttrs;
extern std::vector<std::string> servicesTitles;
void buildWalkerTables();
bool isServicesTitle(std::string_view title);

struct RawItem {
  AXUIElementRef element;
  std::string title;  // empty when unreadable: the item counts as a separator
  bool enabled = false;
  std::optional<std::string> mark;  // never empty
  std::optional<std::string> cmdChar;
  std::optional<int64_t> cmdModifiers;
  std::optional<int64_t> cmdVirtualKey;
  std::optional<int64_t> cmdGlyph;
  AXUIElementRef submenu;  // null when the item opens no menu
};

struct OutItem {
  std::vector<std::string> path;
  std::string title;
  bool enabled = false;
  bool hasSubmenu = false;
  std::optional<std::string> mark;
  std::optional<Shortcut> shortcut;
  bool dynamic = false;
  AXUIElementRef element;
};

struct OutMenu {
  int64_t index = 0;
  std::string title;
  std::vector<OutItem> items;
};

class Walker {
 public:
  explicit Walker(int64_t budgetMs) : budgetMs(budgetMs) {}

  // Nothing when the menu bar cannot be read.
  std::optional<std::vector<OutMenu>> walkApp(const AXUIElementRef& app);
  void walkMenu(const AXUIElementRef& menu, const std::vector<std::string>& path, int depth,
                const std::string& menuTitle, bool isTop, bool isAppMenu, std::vector<OutItem>& into);
  // True, and sets `truncated`, once the item cap or the budget is reached.
  bool overBudget();

  const int64_t budgetMs;
  bool truncated = false;
  int64_t count = 0;
};

CFTypeRef copyAttr(const AXUIElementRef& element, const std::string& name);
std::optional<std::string> asString(const CFTypeRef& value);
std::optional<int64_t> asInt(const CFTypeRef& value);
std::optional<bool> asBool(const CFTypeRef& value);
std::vector<AXUIElementRef> asElements(const CFTypeRef& value);

RawItem readItem(const AXUIElementRef& element);
std::optional<std::vector<AXUIElementRef>> menuBarItems(const AXUIElementRef& app);
AXUIElementRef firstMenuChild(const AXUIElementRef& element);
std::string itemJson(const OutItem& item);
void appendItemJson(std::string& out, const OutItem& item);

}  // namespace barlister
