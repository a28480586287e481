/*
 * Checks how menu items' key equivalents become shortcuts: lookup tables turn raw codes into key
 * names, a modifier mask becomes a list of names, and both are joined in a Shortcut that is then
 * written as JSON. Parsing goes the other way for modifiers, from user-style text such as
 * "Cmd+Shift" to the same list. The lookups read shared tables that must be built first, so the
 * fixture builds them before any test runs. Most tests walk a table of inputs and expected
 * results.
 */
#include <gtest/gtest.h>

#include "shortcuts.h"
#include "walker.h"

namespace {

using barlister::Shortcut;
using Mods = std::vector<std::string>;

class Shortcuts : public testing::Test {
 protected:
  // Runs once before the first test of the suite. The tables are shared and are not rebuilt
  // between tests, so no test may change them.
  static void SetUpTestSuite() { barlister::buildShortcutTables(); }
};

TEST_F(Shortcuts, TablesHoldEveryEntryOnce) {
  // Keys are unique in each table, so an entry listed twice would make the size smaller than
  // expected.
  EXPECT_EQ(barlister::glyphKeys.size(), 29u);
  EXPECT_EQ(barlister::virtualKeys.size(), 27u);
  EXPECT_EQ(barlister::cmdCharSpecial.size(), 28u);
  // The ends of the function-key ranges, and the odd orders of virtual keys.
  EXPECT_EQ(barlister::glyphKeys.at(111), "f1");
  EXPECT_EQ(barlister::glyphKeys.at(122), "f12");
  EXPECT_EQ(barlister::virtualKeys.at(122), "f1");
  // The same number means different keys in the two tables: 111 is f1 as a glyph but f12 as a
  // virtual key, and 122 is the reverse. Looking a code up in the wrong table would give a
  // plausible but wrong name.
  EXPECT_EQ(barlister::virtualKeys.at(111), "f12");
  EXPECT_EQ(barlister::virtualKeys.at(96), "f5");
  EXPECT_EQ(barlister::cmdCharSpecial.at(0xF704), "f1");
  EXPECT_EQ(barlister::cmdCharSpecial.at(0xF70F), "f12");
  // Uses count because at would throw for a key that has no entry.
  EXPECT_EQ(barlister::cmdCharSpecial.count(0xF72A), 0u);
}

TEST_F(Shortcuts, NormalizeModifiers) {
  // Bit 1 adds shift, 2 adds alt and 4 adds ctrl, while 8 takes cmd away. So 12 is 8 + 4 and gives
  // only ctrl. The order is fixed as cmd, ctrl, alt, shift, and the vector comparison checks it.
  const std::vector<std::pair<int64_t, Mods>> rows = {
      {0, {"cmd"}},
      {1, {"cmd", "shift"}},
      {2, {"cmd", "alt"}},
      {4, {"cmd", "ctrl"}},
      {8, {}},
      {12, {"ctrl"}},
      {15, {"ctrl", "alt", "shift"}},
      {7, {"cmd", "ctrl", "alt", "shift"}},
      {0x100 | 8, {}},  // other bits are ignored
      {0x10, {"cmd"}},
  };
  for (const auto& [mask, want] : rows) EXPECT_EQ(barlister::normalizeModifiers(mask), want) << mask;
}

TEST_F(Shortcuts, KeyFromCmdChar) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> rows = {
      {"N", "n"},
      {"n", "n"},
      {"!", "!"},
      {"~", "~"},
      {",", ","},
      {" ", "space"},
      {"\r", "enter"},
      {"\x03", "enter"},
      {"\t", "tab"},
      {"\x1b", "escape"},
      {"\x08", "backspace"},
      {"\x7f", "backspace"},
      {"\xef\x9c\x80", "up"},         // U+F700
      {"\xef\x9c\x84", "f1"},         // U+F704
      {"\xef\x9c\x8f", "f12"},        // U+F70F
      {"\xef\x9c\xa8", "delete"},     // U+F728
      {"\xef\x9c\xad", "pagedown"},   // U+F72D
      {"\xef\x9c\xaa", std::nullopt}, // U+F72A has no entry
      {"\xc3\xa9", std::nullopt},     // é: one scalar, not printable ASCII
      {"e\xcc\x81", std::nullopt},    // e and a combining accent: two scalars
      {"ab", std::nullopt},
      {"\x01", std::nullopt},
      {"\xff", std::nullopt},  // not UTF-8
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [in, want] : rows)
    EXPECT_EQ(barlister::keyFromCmdChar(in), want) << (in ? *in : "(absent)");
}

TEST_F(Shortcuts, ShortcutOf) {
  struct Row {
    const char* name;
    std::optional<std::string> cmdChar;
    // Empty braces in a row mean the value is absent, which is different from 0.
    std::optional<int64_t> mods, virtualKey, glyph;
    std::optional<Shortcut> want;
  };
  // The sources are tried in order: character, glyph, virtual key. Only an absent or empty
  // character lets the glyph be tried; one that is present but unknown ends the lookup. Glyph 3
  // has no entry, so that row falls through to virtual key 36, enter.
  const std::vector<Row> rows = {
      {"character, mask absent", "N", {}, {}, {}, Shortcut{"n", {"cmd"}}},
      {"character, shift", "N", 1, {}, {}, Shortcut{"n", {"cmd", "shift"}}},
      {"character, all but command", "N", 15, {}, {}, Shortcut{"n", {"ctrl", "alt", "shift"}}},
      {"character wins over glyph and key", "q", 0, 36, 111, Shortcut{"q", {"cmd"}}},
      {"unknown character: glyph and key not consulted", "\xc3\xa9", 0, 36, 111, std::nullopt},
      {"two-scalar character: no shortcut", "ab", 0, 36, 111, std::nullopt},
      {"empty character: glyph", "", 8, {}, 111, Shortcut{"f1", {}}},
      {"absent character: glyph", {}, 0, {}, 23, Shortcut{"backspace", {"cmd"}}},
      {"unknown glyph: virtual key", "", 0, 36, 3, Shortcut{"enter", {"cmd"}}},
      {"no glyph: virtual key", {}, 2, 117, {}, Shortcut{"delete", {"cmd", "alt"}}},
      {"neither known", "", 0, 200, 200, std::nullopt},
      {"nothing at all", {}, 0, {}, {}, std::nullopt},
  };
  for (const Row& r : rows) {
    barlister::RawItem item;
    item.title = "Item";
    item.cmdChar = r.cmdChar;
    item.cmdModifiers = r.mods;
    item.cmdVirtualKey = r.virtualKey;
    item.cmdGlyph = r.glyph;
    EXPECT_EQ(barlister::shortcutOf(item), r.want) << r.name;
  }
}

TEST_F(Shortcuts, ShortcutJson) {
  EXPECT_EQ(barlister::shortcutJson(std::nullopt), "null");
  EXPECT_EQ(barlister::shortcutJson(Shortcut{"f1", {"cmd", "shift"}}),
            R"({"key":"f1","modifiers":["cmd","shift"]})");
  // The input key is a single quote mark. The raw literal holds a backslash before it, the escape
  // that JSON needs.
  EXPECT_EQ(barlister::shortcutJson(Shortcut{"\"", {}}), R"({"key":"\"","modifiers":[]})");
  EXPECT_EQ(barlister::shortcutJson(Shortcut{"\\", {"ctrl"}}), R"({"key":"\\","modifiers":["ctrl"]})");
}

TEST_F(Shortcuts, ParseMods) {
  // An empty list means a valid request for no modifiers, while nullopt means some word was not
  // understood. Empty pieces between plus signs are skipped, aliases fold into one name, and
  // duplicates collapse. A dash counts only as the whole text, and spaces are not trimmed.
  const std::vector<std::pair<std::string, std::optional<Mods>>> rows = {
      {"-", Mods{}},
      {"", Mods{}},
      {"+", Mods{}},
      {"+++", Mods{}},
      {"cmd", Mods{"cmd"}},
      {"Cmd++Shift", Mods{"cmd", "shift"}},
      {"shift+cmd", Mods{"cmd", "shift"}},
      {"shift+CMD+shift", Mods{"cmd", "shift"}},
      {"+cmd+", Mods{"cmd"}},
      {"meta", Mods{"cmd"}},
      {"COMMAND", Mods{"cmd"}},
      {"shift+option+control+command", Mods{"cmd", "ctrl", "alt", "shift"}},
      {"opt+alt", Mods{"alt"}},
      {"ctrl+control", Mods{"ctrl"}},
      {"hyper", std::nullopt},
      {"cmd+hyper", std::nullopt},
      {" cmd", std::nullopt},
      {"cmd shift", std::nullopt},
      {"--", std::nullopt},
      {"-+cmd", std::nullopt},
      {"fn", std::nullopt},
      {"\xe2\x8c\x98", std::nullopt},  // ⌘
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(barlister::parseMods(in), want) << in;
}

}  // namespace
