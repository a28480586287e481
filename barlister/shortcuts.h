// Keyboard shortcuts of menu items: the four shortcut attributes decoded into
// one comparable form (a lower-case key name and modifier names in the order
// cmd, ctrl, alt, shift), and the modifier argument of "find-shortcut".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace barlister {

struct RawItem;

struct Shortcut {
  std::string key;
  std::vector<std::string> modifiers;
  bool operator==(const Shortcut&) const = default;
};

// Built by buildShortcutTables() at start, never changed afterwards.
extern std::map<int64_t, std::string> glyphKeys;       // AXMenuItemCmdGlyph
extern std::map<int64_t, std::string> virtualKeys;     // AXMenuItemCmdVirtualKey
extern std::map<uint32_t, std::string> cmdCharSpecial; // scalar of AXMenuItemCmdChar
void buildShortcutTables();

std::vector<std::string> normalizeModifiers(int64_t mask);
std::optional<std::string> keyFromCmdChar(const std::optional<std::string>& cmdChar);
std::optional<Shortcut> shortcutOf(const RawItem& item);
std::string shortcutJson(const std::optional<Shortcut>& shortcut);
// Nothing when a piece is not a modifier word.
std::optional<std::vector<std::string>> parseMods(std::string_view text);

}  // namespace barlister
