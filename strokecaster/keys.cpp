/*
 * Turns a key name and optional modifier text into a key code and flag bits by table lookup.
 * checkKeystroke tries baseKeyCodes, then comboKeyCodes, and the table that matched decides
 * whether a modifier is demanded at the end. modifierFlag translates each word of the modifier
 * text. The tables are constant, and no state is kept between calls.
 */
#include "keys.h"

#include "args.h"

namespace strokecaster {

const KeyMap baseKeyCodes = {
    {"enter", 36}, {"escape", 53}, {"tab", 48},     {"space", 49},   {"left", 123},
    {"right", 124}, {"down", 125}, {"up", 126},     {"pageup", 116}, {"pagedown", 121},
};

// A name must not also stand in baseKeyCodes: that table is searched first, so the key would pass
// without a modifier.
const KeyMap comboKeyCodes = {
    // Letters: US-layout key positions.
    {"a", 0}, {"s", 1}, {"d", 2}, {"f", 3}, {"h", 4}, {"g", 5}, {"z", 6}, {"x", 7}, {"c", 8},
    {"v", 9}, {"b", 11}, {"q", 12}, {"w", 13}, {"e", 14}, {"r", 15}, {"y", 16}, {"t", 17},
    {"o", 31}, {"u", 32}, {"i", 34}, {"p", 35}, {"l", 37}, {"j", 38}, {"k", 40}, {"n", 45},
    {"m", 46},
    // Digits.
    {"1", 18}, {"2", 19}, {"3", 20}, {"4", 21}, {"5", 23}, {"6", 22}, {"7", 26}, {"8", 28},
    {"9", 25}, {"0", 29},
    // Punctuation.
    {"=", 24}, {"-", 27}, {"]", 30}, {"[", 33}, {"'", 39}, {";", 41}, {"\\", 42}, {",", 43},
    {"/", 44}, {".", 47}, {"`", 50},
    // Editing and navigation: "backspace" deletes backwards, "delete" forwards.
    {"backspace", 51}, {"delete", 117}, {"home", 115}, {"end", 119},
    // Function keys.
    {"f1", 122}, {"f2", 120}, {"f3", 99}, {"f4", 118}, {"f5", 96}, {"f6", 97}, {"f7", 98},
    {"f8", 100}, {"f9", 101}, {"f10", 109}, {"f11", 103}, {"f12", 111},
};

std::optional<CGEventFlags> modifierFlag(std::string_view word) {
  if (word == "cmd" || word == "command" || word == "meta") return kCGEventFlagMaskCommand;
  if (word == "shift") return kCGEventFlagMaskShift;
  if (word == "alt" || word == "option" || word == "opt") return kCGEventFlagMaskAlternate;
  if (word == "ctrl" || word == "control") return kCGEventFlagMaskControl;
  return std::nullopt;
}

std::optional<std::string> checkKeystroke(std::string_view key,
                                          const std::optional<std::string>& modifiers,
                                          Keystroke& out) {
  std::string name = asciiLower(key);
  bool bare = true;
  auto it = baseKeyCodes.find(name);
  if (it == baseKeyCodes.end()) {
    bare = false;
    it = comboKeyCodes.find(name);
    if (it == comboKeyCodes.end()) return "key_not_allowed";
  }
  CGEventFlags flags = 0;
  if (modifiers) {
    std::string text = asciiLower(*modifiers);
    std::string_view rest = text;
    while (!rest.empty()) {
      size_t plus = rest.find('+');
      std::string_view piece = rest.substr(0, plus);
      rest = plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
      // Empty pieces are skipped, so "+cmd++shift" gives Command and Shift; spaces are not
      // trimmed, so "cmd +shift" is refused.
      if (piece.empty()) continue;
      auto bit = modifierFlag(piece);
      if (!bit) return "modifier_not_allowed";
      flags |= *bit;
    }
  }
  // Shift or Option alone is not enough: "a" with "shift" fails here, while "a" with "cmd+shift"
  // passes.
  if (!bare && !(flags & (kCGEventFlagMaskCommand | kCGEventFlagMaskControl)))
    return "modifier_required";
  // Written only after every check has passed, so a failure leaves the caller's `out` untouched.
  out.name = std::move(name);
  out.code = it->second;
  out.flags = flags;
  return std::nullopt;
}

}  // namespace strokecaster
