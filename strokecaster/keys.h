// strokecaster's allow-list: the keys that may be posted bare, the keys that
// need Command or Control, and the modifier words. Nothing outside these
// tables is ever turned into an event.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform.h"

namespace strokecaster {

using KeyMap = std::map<std::string, CGKeyCode, std::less<>>;

// Keys allowed with or without modifiers.
extern const KeyMap baseKeyCodes;
// Keys allowed only together with Command or Control.
extern const KeyMap comboKeyCodes;

// The flag bit of one lower-case modifier word, or nothing for any other word.
std::optional<CGEventFlags> modifierFlag(std::string_view word);

// One key press the allow-list accepts.
struct Keystroke {
  std::string name;  // lower-cased, as reported in "key"
  CGKeyCode code = 0;
  CGEventFlags flags = 0;
};

// Checks a key name and the optional modifier text ("cmd+shift") against the
// tables, in the order the failures are reported: "key_not_allowed",
// "modifier_not_allowed", "modifier_required". Gives the failure code, or
// nothing with `out` filled in. Lower-casing is ASCII-only, so no other
// character can fold into an allowed name.
std::optional<std::string> checkKeystroke(std::string_view key,
                                          const std::optional<std::string>& modifiers,
                                          Keystroke& out);

}  // namespace strokecaster
