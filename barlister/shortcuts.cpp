/*
 * Brings the shortcut attributes of a menu item and the modifier text of a request into one form
 * that plain equality can compare. Three tables map glyph numbers, virtual key codes and special
 * characters to lower-case key names; they start empty, so they must be built before the first
 * lookup. Modifiers come out in one fixed order on both sides.
 */
#include "shortcuts.h"

#include "args.h"
#include "json_out.h"
#include "text.h"
#include "walker.h"

namespace barlister {

std::map<int64_t, std::string> glyphKeys;
std::map<int64_t, std::string> virtualKeys;
std::map<uint32_t, std::string> cmdCharSpecial;

namespace {

std::string functionKey(int64_t n) {
  std::string name(1, 'f');
  name += std::to_string(n);
  return name;
}

}  // namespace

void buildShortcutTables() {
  glyphKeys = {{2, "tab"},       {4, "enter"},     {11, "enter"},  {12, "enter"},
               {13, "enter"},    {9, "space"},     {10, "delete"}, {23, "backspace"},
               {27, "escape"},   {98, "pageup"},   {100, "left"},  {101, "right"},
               {102, "home"},    {104, "up"},      {105, "end"},   {106, "down"},
               {107, "pagedown"}};
  // Glyph 111 becomes f1 (111 - 110) and 122 becomes f12.
  for (int64_t c = 111; c <= 122; ++c) glyphKeys[c] = functionKey(c - 110);

  virtualKeys = {{36, "enter"},  {76, "enter"},     {48, "tab"},    {49, "space"},
                 {51, "backspace"}, {117, "delete"}, {53, "escape"}, {115, "home"},
                 {119, "end"},   {116, "pageup"},   {121, "pagedown"}, {123, "left"},
                 {124, "right"}, {125, "down"},     {126, "up"}};
  // The place in this list decides the name, as the codes follow no order: 122 at index 0 becomes
  // f1, 96 at index 4 becomes f5.
  const int64_t functionKeyCodes[12] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
  for (int i = 0; i < 12; ++i) virtualKeys[functionKeyCodes[i]] = functionKey(i + 1);

  cmdCharSpecial = {{3, "enter"},       {13, "enter"},      {9, "tab"},        {32, "space"},
                    {27, "escape"},     {8, "backspace"},   {127, "backspace"}, {0xF700, "up"},
                    {0xF701, "down"},   {0xF702, "left"},   {0xF703, "right"},  {0xF728, "delete"},
                    {0xF729, "home"},   {0xF72B, "end"},    {0xF72C, "pageup"}, {0xF72D, "pagedown"}};
  for (uint32_t s = 0xF704; s <= 0xF70F; ++s) cmdCharSpecial[s] = functionKey(s - 0xF703);
}

// Bit 8 is inverted: when set, it removes cmd. So mask 0 gives cmd alone, 3 gives cmd, alt, shift,
// 8 gives no modifiers and 12 gives ctrl alone.
std::vector<std::string> normalizeModifiers(int64_t mask) {
  std::vector<std::string> out;
  if (!(mask & 8)) out.emplace_back("cmd");
  if (mask & 4) out.emplace_back("ctrl");
  if (mask & 2) out.emplace_back("alt");
  if (mask & 1) out.emplace_back("shift");
  return out;
}

std::optional<std::string> keyFromCmdChar(const std::optional<std::string>& cmdChar) {
  if (!cmdChar || cmdChar->empty()) return std::nullopt;
  size_t i = 0;
  bool valid = true;
  uint32_t scalar = decodeUtf8(*cmdChar, i, &valid);
  if (!valid || i != cmdChar->size()) return std::nullopt;  // not exactly one scalar
  // Looked up before the printable range, which starts at 0x21 and so would reject a space (32).
  if (auto it = cmdCharSpecial.find(scalar); it != cmdCharSpecial.end()) return it->second;
  if (scalar >= 0x21 && scalar <= 0x7E) return asciiLower(*cmdChar);
  return std::nullopt;
}

// The character decides alone when there is one. Otherwise the glyph is tried, and a glyph that is
// missing or not in its table falls through to the virtual key.
std::optional<Shortcut> shortcutOf(const RawItem& item) {
  Shortcut s;
  if (item.cmdChar && !item.cmdChar->empty()) {
    auto key = keyFromCmdChar(item.cmdChar);
    if (!key) return std::nullopt;  // the glyph and virtual key are not consulted
    s.key = std::move(*key);
  } else if (auto g = item.cmdGlyph ? glyphKeys.find(*item.cmdGlyph) : glyphKeys.end();
             g != glyphKeys.end()) {
    s.key = g->second;
  } else if (auto v = item.cmdVirtualKey ? virtualKeys.find(*item.cmdVirtualKey) : virtualKeys.end();
             v != virtualKeys.end()) {
    s.key = v->second;
  } else {
    return std::nullopt;
  }
  // A missing mask counts as 0, which means cmd and not "no modifiers".
  s.modifiers = normalizeModifiers(item.cmdModifiers.value_or(0));
  return s;
}

std::string shortcutJson(const std::optional<Shortcut>& shortcut) {
  if (!shortcut) return "null";
  return obj({{"key", str(shortcut->key, EscapeForm::extended)},
              {"modifiers", arr(shortcut->modifiers, EscapeForm::extended)}});
}

// Flags collect the words, so order and repeats do not matter: "Shift+command+cmd" gives cmd,
// shift. Empty pieces are skipped, so "cmd++shift" is accepted too.
std::optional<std::vector<std::string>> parseMods(std::string_view text) {
  if (text.empty() || text == "-") return std::vector<std::string>{};
  std::string lower = toLowerUnicode(text);
  bool cmd = false, ctrl = false, alt = false, shift = false;
  size_t start = 0;
  // After the last piece, start is one past the size, which ends the loop: for "cmd", end is 3 and
  // start becomes 4. A trailing "+" costs one more pass with an empty piece.
  while (start <= lower.size()) {
    size_t end = lower.find('+', start);
    if (end == std::string::npos) end = lower.size();
    std::string_view piece(lower.data() + start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    if (piece == "cmd" || piece == "command" || piece == "meta")
      cmd = true;
    else if (piece == "ctrl" || piece == "control")
      ctrl = true;
    else if (piece == "alt" || piece == "option" || piece == "opt")
      alt = true;
    else if (piece == "shift")
      shift = true;
    else
      return std::nullopt;
  }
  std::vector<std::string> out;
  if (cmd) out.emplace_back("cmd");
  if (ctrl) out.emplace_back("ctrl");
  if (alt) out.emplace_back("alt");
  if (shift) out.emplace_back("shift");
  return out;
}

}  // namespace barlister
