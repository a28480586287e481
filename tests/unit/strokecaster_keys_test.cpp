#include <gtest/gtest.h>

#include <set>

#include "keys.h"

namespace {

using strokecaster::baseKeyCodes;
using strokecaster::checkKeystroke;
using strokecaster::comboKeyCodes;
using strokecaster::Keystroke;

// The allow-list as the platform's virtual key codes define it, written out
// independently of the program's tables.
const std::vector<std::pair<std::string, CGKeyCode>> kBare = {
    {"enter", 36}, {"escape", 53}, {"tab", 48},  {"space", 49},   {"left", 123},
    {"right", 124}, {"down", 125}, {"up", 126},  {"pageup", 116}, {"pagedown", 121}};
const std::vector<std::pair<std::string, CGKeyCode>> kCombo = {
    {"a", 0},    {"s", 1},     {"d", 2},     {"f", 3},     {"h", 4},     {"g", 5},
    {"z", 6},    {"x", 7},     {"c", 8},     {"v", 9},     {"b", 11},    {"q", 12},
    {"w", 13},   {"e", 14},    {"r", 15},    {"y", 16},    {"t", 17},    {"o", 31},
    {"u", 32},   {"i", 34},    {"p", 35},    {"l", 37},    {"j", 38},    {"k", 40},
    {"n", 45},   {"m", 46},    {"1", 18},    {"2", 19},    {"3", 20},    {"4", 21},
    {"5", 23},   {"6", 22},    {"7", 26},    {"8", 28},    {"9", 25},    {"0", 29},
    {"=", 24},   {"-", 27},    {"]", 30},    {"[", 33},    {"'", 39},    {";", 41},
    {"\\", 42},  {",", 43},    {"/", 44},    {".", 47},    {"`", 50},    {"backspace", 51},
    {"delete", 117}, {"home", 115}, {"end", 119}, {"f1", 122}, {"f2", 120}, {"f3", 99},
    {"f4", 118}, {"f5", 96},   {"f6", 97},   {"f7", 98},   {"f8", 100},  {"f9", 101},
    {"f10", 109}, {"f11", 103}, {"f12", 111}};

TEST(KeyTables, HoldExactlyTheAllowedKeysAndCodes) {
  ASSERT_EQ(baseKeyCodes.size(), 10u);
  ASSERT_EQ(comboKeyCodes.size(), 63u);
  for (const auto& [name, code] : kBare) {
    auto it = baseKeyCodes.find(name);
    ASSERT_NE(it, baseKeyCodes.end()) << name;
    EXPECT_EQ(it->second, code) << name;
  }
  for (const auto& [name, code] : kCombo) {
    auto it = comboKeyCodes.find(name);
    ASSERT_NE(it, comboKeyCodes.end()) << name;
    EXPECT_EQ(it->second, code) << name;
  }
}

TEST(KeyTables, NoNameInBothNoSharedCodeAllLowerCase) {
  std::set<CGKeyCode> codes;
  for (const auto* map : {&baseKeyCodes, &comboKeyCodes})
    for (const auto& [name, code] : *map) {
      EXPECT_TRUE(codes.insert(code).second) << "code " << code << " given twice";
      for (char c : name) EXPECT_FALSE(c >= 'A' && c <= 'Z') << name << " can never be looked up";
    }
  for (const auto& [name, code] : baseKeyCodes) EXPECT_EQ(comboKeyCodes.count(name), 0u) << name;
  EXPECT_EQ(baseKeyCodes.count("return"), 0u);
  EXPECT_EQ(comboKeyCodes.count("return"), 0u);
}

TEST(Modifiers, WordsAndBits) {
  const std::vector<std::pair<std::string, CGEventFlags>> words = {
      {"cmd", 0x100000}, {"command", 0x100000}, {"meta", 0x100000}, {"shift", 0x20000},
      {"alt", 0x80000},  {"option", 0x80000},   {"opt", 0x80000},   {"ctrl", 0x40000},
      {"control", 0x40000}};
  for (const auto& [word, bit] : words) EXPECT_EQ(strokecaster::modifierFlag(word), bit) << word;
  for (const char* other : {"fn", "super", "win", "Cmd", "", "cmd ", "capslock"})
    EXPECT_EQ(strokecaster::modifierFlag(other), std::nullopt) << other;
}

TEST(Keystroke, AllowListDecision) {
  struct Row {
    std::string key;
    std::optional<std::string> mods;
    std::string want;  // a failure code, or "name/code/flags"
  };
  const std::string kelvin = "\xe2\x84\xaa";  // KELVIN SIGN: lower-cases to "k" in Unicode
  const std::vector<Row> rows = {
      {"a", "cmd", "a/0/1048576"},
      {"A", "Shift+CMD", "a/0/1179648"},
      {"a", "ctrl+alt", "a/0/786432"},
      {"a", "cmd++", "a/0/1048576"},
      {"a", "+cmd+", "a/0/1048576"},
      {"a", "command+meta+cmd", "a/0/1048576"},
      {"a", "shift", "modifier_required"},
      {"a", "alt", "modifier_required"},
      {"a", "shift+option", "modifier_required"},
      {"a", std::nullopt, "modifier_required"},
      {"a", "", "modifier_required"},
      {"a", "+", "modifier_required"},
      {"a", "fn", "modifier_not_allowed"},
      {"a", "cmd+fn", "modifier_not_allowed"},
      {"a", "cmd shift", "modifier_not_allowed"},
      {"a", "cmd+ shift", "modifier_not_allowed"},
      {"tab", "shift", "tab/48/131072"},
      {"Enter", std::nullopt, "enter/36/0"},
      {"enter", "", "enter/36/0"},
      {"PageDown", "ctrl+option+shift+cmd", "pagedown/121/1966080"},
      {"home", std::nullopt, "modifier_required"},
      {"F5", "control", "f5/96/262144"},
      {"\\", "cmd", "\\/42/1048576"},
      {"`", "cmd", "`/50/1048576"},
      {"backspace", "opt+ctrl", "backspace/51/786432"},
      {"return", "cmd", "key_not_allowed"},
      {"", "cmd", "key_not_allowed"},
      {"a ", "cmd", "key_not_allowed"},
      {"ctrl", "cmd", "key_not_allowed"},
      {kelvin, "cmd", "key_not_allowed"},
      {"\xc3\x84", "cmd", "key_not_allowed"},
      // The key is checked before the modifiers.
      {"zz", "fn", "key_not_allowed"},
      {"a", "SHIFT", "modifier_required"},
      {"a", "\xc5\xbfhift+cmd", "modifier_not_allowed"},  // LONG S
  };
  for (const auto& r : rows) {
    Keystroke k;
    auto refused = checkKeystroke(r.key, r.mods, k);
    std::string got = refused ? *refused
                              : k.name + "/" + std::to_string(k.code) + "/" + std::to_string(k.flags);
    EXPECT_EQ(got, r.want) << "key " << r.key << " mods " << r.mods.value_or("(none)");
  }
}

}  // namespace
