/*
 * Reads an application's menu tree through the Accessibility API and flattens it into one list per
 * menu of the bar, each parent before its children. `walkApp` goes along the bar and `walkMenu`
 * recurses, sharing one item count and one time budget that runs from `startedAt`; when either is
 * used up, the items listed so far are kept. A failed read becomes null, and the conversion
 * helpers turn null or a wrong type into an empty result, so a missing attribute does not end the
 * walk.
 */
#include "walker.h"

#include <array>

#include "json_out.h"
#include "text.h"

namespace barlister {

uint64_t startedAt = 0;

int64_t elapsedMs() {
  uint64_t now = monotonicNanos();
  // The values are unsigned: without this test, a reading before the start would wrap to a huge
  // number and use up the budget.
  return now < startedAt ? 0 : static_cast<int64_t>((now - startedAt) / 1000000);
}

std::vector<std::string> kMenuItemAttrs;
std::vector<std::string> servicesTitles;

void buildWalkerTables() {
  // `readItem` picks the values by position, so this order must match its indexes 0 to 7.
  kMenuItemAttrs = {"AXTitle",
                    "AXEnabled",
                    "AXMenuItemMarkChar",
                    "AXMenuItemCmdChar",
                    "AXMenuItemCmdModifiers",
                    "AXMenuItemCmdVirtualKey",
                    "AXMenuItemCmdGlyph",
                    "AXChildren"};
  servicesTitles = {"服务", "Services", "服務"};
}

bool isServicesTitle(std::string_view title) {
  for (const std::string& s : servicesTitles)
    if (canonicallyEqual(title, s)) return true;
  return false;
}

CFTypeRef copyAttr(const AXUIElementRef& element, const std::string& name) {
  CFTypeRef value;
  if (AXUIElementCopyAttributeValue(element, name, &value) != kAXErrorSuccess) return nullptr;
  return value;
}

std::optional<std::string> asString(const CFTypeRef& value) {
  if (!value || value->kind != CFKind::string) return std::nullopt;
  return value->string;
}

std::optional<int64_t> asInt(const CFTypeRef& value) {
  if (!value || value->kind != CFKind::number) return std::nullopt;
  return value->integer;
}

std::optional<bool> asBool(const CFTypeRef& value) {
  if (!value) return std::nullopt;
  if (value->kind == CFKind::boolean) return value->boolean;
  if (value->kind == CFKind::number) return value->real != 0;
  return std::nullopt;
}

// Entries that are not elements are dropped, so an index in the result can be lower than in the
// array read.
std::vector<AXUIElementRef> asElements(const CFTypeRef& value) {
  std::vector<AXUIElementRef> out;
  if (!value || value->kind != CFKind::array) return out;
  out.reserve(value->array.size());
  for (const CFTypeRef& entry : value->array)
    if (entry && entry->kind == CFKind::element && entry->element) out.push_back(entry->element);
  return out;
}

RawItem readItem(const AXUIElementRef& element) {
  RawItem item;
  item.element = element;
  std::array<CFTypeRef, 8> v;  // all missing until the one read fills them
  CFTypeRef values;
  // One call replaces eight round trips to the other process. With options 0, an attribute that
  // fails keeps its slot as an error value, so later positions do not shift and the type checks
  // treat it as missing.
  if (AXUIElementCopyMultipleAttributeValues(element, kMenuItemAttrs, 0, &values) == kAXErrorSuccess &&
      values && values->kind == CFKind::array)
    for (size_t i = 0; i < v.size() && i < values->array.size(); ++i) v[i] = values->array[i];

  item.title = asString(v[0]).value_or("");
  // An unreadable state counts as disabled, so a press refuses such an item.
  item.enabled = asBool(v[1]).value_or(false);
  if (auto mark = asString(v[2]); mark && !mark->empty()) item.mark = std::move(mark);
  item.cmdChar = asString(v[3]);
  item.cmdModifiers = asInt(v[4]);
  item.cmdVirtualKey = asInt(v[5]);
  item.cmdGlyph = asInt(v[6]);
  for (const AXUIElementRef& child : asElements(v[7])) {
    // The role costs another message for each child, so the search stops at the first menu.
    if (asString(copyAttr(child, "AXRole")) == "AXMenu") {
      item.submenu = child;
      break;
    }
  }
  return item;
}

// Null means no readable bar, an empty list a bar without readable children; `runPress` reports
// the two differently.
std::optional<std::vector<AXUIElementRef>> menuBarItems(const AXUIElementRef& app) {
  CFTypeRef bar = copyAttr(app, "AXMenuBar");
  if (!bar || bar->kind != CFKind::element || !bar->element) return std::nullopt;
  return asElements(copyAttr(bar->element, "AXChildren"));
}

AXUIElementRef firstMenuChild(const AXUIElementRef& element) {
  std::vector<AXUIElementRef> children = asElements(copyAttr(element, "AXChildren"));
  if (children.empty()) return nullptr;
  return children.front();
}

// Appends straight to the listing: a dump holds up to 800 of these, and
// building each through pair lists costs more than the walk's own work.
void appendItemJson(std::string& out, const OutItem& item) {
  auto text = [&out](std::string_view value) {
    out += '"';
    appendJsonEscaped(out, value, EscapeForm::extended);
    out += '"';
  };
  out += "{\"path\":[";
  for (size_t i = 0; i < item.path.size(); ++i) {
    if (i) out += ',';
    text(item.path[i]);
  }
  out += "],\"title\":";
  text(item.title);
  out += ",\"enabled\":";
  out += jsonBool(item.enabled);
  out += ",\"hasSubmenu\":";
  out += jsonBool(item.hasSubmenu);
  out += ",\"mark\":";
  if (item.mark)
    text(*item.mark);
  else
    out += "null";
  out += ",\"shortcut\":";
  out += shortcutJson(item.shortcut);
  out += ",\"dynamic\":";
  out += jsonBool(item.dynamic);
  out += '}';
}

std::string itemJson(const OutItem& item) {
  std::string out;
  appendItemJson(out, item);
  return out;
}

// Also records the cut in `truncated`, which stays set. Call it only when work remains, or a
// complete walk would be reported as cut short.
bool Walker::overBudget() {
  if (count >= maxItems || elapsedMs() >= budgetMs) {
    truncated = true;
    return true;
  }
  return false;
}

std::optional<std::vector<OutMenu>> Walker::walkApp(const AXUIElementRef& app) {
  std::optional<std::vector<AXUIElementRef>> barItems = menuBarItems(app);
  if (!barItems) return std::nullopt;
  std::vector<OutMenu> menus;
  for (size_t i = 1; i < barItems->size(); ++i) {  // position 0, the system menu, is never listed
    if (overBudget()) break;
    const AXUIElementRef& barItem = (*barItems)[i];
    OutMenu menu;
    menu.index = static_cast<int64_t>(i);
    menu.title = asString(copyAttr(barItem, "AXTitle")).value_or("");
    std::vector<AXUIElementRef> children = asElements(copyAttr(barItem, "AXChildren"));
    if (!children.empty())
      walkMenu(children.front(), {menu.title}, 1, menu.title, true, i == 1, menu.items);
    menus.push_back(std::move(menu));
  }
  return menus;
}

void Walker::walkMenu(const AXUIElementRef& menu, const std::vector<std::string>& path, int depth,
                      const std::string& menuTitle, bool isTop, bool isAppMenu,
                      std::vector<OutItem>& into) {
  if (overBudget()) return;
  // Children are read in full before any is listed, because whether an item is dynamic can depend
  // on the last separator, which may come after it.
  std::vector<RawItem> read;
  std::vector<AXUIElementRef> children = asElements(copyAttr(menu, "AXChildren"));
  read.reserve(children.size());
  for (const AXUIElementRef& child : children) {
    if (overBudget()) break;  // keep what was read
    read.push_back(readItem(child));
  }
  std::vector<size_t> separators;
  // A title that could not be read is also empty, so such a child counts as a separator.
  for (size_t p = 0; p < read.size(); ++p)
    if (read[p].title.empty()) separators.push_back(p);
  std::optional<DynamicScope> scope = dynamicScope(menuTitle, isTop);

  for (size_t p = 0; p < read.size(); ++p) {
    RawItem& raw = read[p];
    if (raw.title.empty()) continue;  // separators are never listed, counted or descended
    if (overBudget()) return;
    if (isAppMenu && isServicesTitle(raw.title)) continue;
    // p counts separators too, the same numbering that the separators list uses.
    bool dynamic = isDynamicItem(scope, p, separators, raw.title);

    OutItem item;
    item.path = path;
    // The empty string keeps the path as long as the item is deep while hiding the text. Mark and
    // shortcut are left out below for the same items.
    item.path.push_back(dynamic ? std::string() : raw.title);
    item.title = dynamic ? std::string() : raw.title;
    item.enabled = raw.enabled;
    item.hasSubmenu = raw.submenu != nullptr;
    if (!dynamic) {
      item.mark = raw.mark;
      item.shortcut = shortcutOf(raw);
    }
    item.dynamic = dynamic;
    item.element = raw.element;
    into.push_back(std::move(item));
    ++count;

    // The children of a dynamic item are not read, so their titles stay out of the listing as
    // well. Submenus are walked with isTop false, so rules for top-level menus do not apply to
    // them.
    if (raw.submenu && depth < maxDepth && !dynamic) {
      // A copy is needed: the recursion appends to the same vector, and a reallocation would leave
      // a reference to this path dangling.
      std::vector<std::string> itemPath = into.back().path;  // `into` grows below
      walkMenu(raw.submenu, itemPath, depth + 1, raw.title, false, false, into);
    }
  }
}

}  // namespace barlister
