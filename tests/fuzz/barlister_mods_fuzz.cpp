// barlister's "find-shortcut" modifier argument and the key of a menu item's
// command character: a modifier list is accepted only when every piece
// between "+" signs is a modifier word (any case) and comes back as the
// distinct names in the order cmd, ctrl, alt, shift; a command character
// decodes only when it is exactly one scalar, to a non-empty valid key name
// that the answer line writes as one JSON string.
#include <nlohmann/json.hpp>

#include "args.h"
#include "fuzz_check.h"
#include "shortcuts.h"
#include "text.h"
#include "walker.h"

namespace {

std::optional<std::vector<std::string>> referenceMods(std::string_view text) {
  if (text.empty() || text == "-") return std::vector<std::string>{};
  bool seen[4] = {false, false, false, false};
  std::string lower = asciiLower(text);
  std::string_view rest = lower;
  while (true) {
    size_t plus = rest.find('+');
    std::string_view piece = rest.substr(0, plus);
    if (!piece.empty()) {
      if (piece == "cmd" || piece == "command" || piece == "meta") seen[0] = true;
      else if (piece == "ctrl" || piece == "control") seen[1] = true;
      else if (piece == "alt" || piece == "option" || piece == "opt") seen[2] = true;
      else if (piece == "shift") seen[3] = true;
      else return std::nullopt;
    }
    if (plus == std::string_view::npos) break;
    rest = rest.substr(plus + 1);
  }
  static const char* names[4] = {"cmd", "ctrl", "alt", "shift"};
  std::vector<std::string> out;
  for (int i = 0; i < 4; ++i)
    if (seen[i]) out.emplace_back(names[i]);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  barlister::buildShortcutTables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzzBytes(data, size);
  auto [mods, cmdChar] = fuzzSplit(input);

  FUZZ_CHECK(barlister::parseMods(mods) == referenceMods(mods));

  std::optional<std::string> key = barlister::keyFromCmdChar(std::string(cmdChar));
  if (key) {
    FUZZ_CHECK(!key->empty() && referenceValidUtf8(*key));
    size_t i = 0;
    bool valid = true;
    decodeUtf8(cmdChar, i, &valid);
    FUZZ_CHECK(valid && i == cmdChar.size());
    barlister::Shortcut shortcut{*key, referenceMods(mods).value_or(std::vector<std::string>{})};
    nlohmann::json j = nlohmann::json::parse(barlister::shortcutJson(shortcut), nullptr, false);
    FUZZ_CHECK(j.is_object() && j["key"] == *key && j["modifiers"].size() == shortcut.modifiers.size());
  }
  return 0;
}
