// strokecaster's key and modifier check: whatever the bytes, an accepted key
// press is a name from the tables (its key code the table's), its flags are
// only the four modifier bits, a key that is not bare-allowed carries Command
// or Control, and each refusal names the first rule broken.
#include "args.h"
#include "fuzz_check.h"
#include "keys.h"

using namespace strokecaster;

namespace {

bool everyPieceIsWord(std::string_view mods) {
  std::string lower = asciiLower(mods);
  std::string_view rest = lower;
  while (true) {
    size_t plus = rest.find('+');
    std::string_view piece = rest.substr(0, plus);
    if (!piece.empty() && !modifierFlag(piece)) return false;
    if (plus == std::string_view::npos) return true;
    rest = rest.substr(plus + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool withMods = data[0] & 1;
  auto [key, mods] = fuzzSplit(fuzzBytes(data + 1, size - 1));
  std::optional<std::string> modifiers;
  if (withMods) modifiers = std::string(mods);

  Keystroke out;
  std::optional<std::string> failure = checkKeystroke(key, modifiers, out);
  std::string name = asciiLower(key);
  bool bare = baseKeyCodes.count(name) > 0;
  bool combo = comboKeyCodes.count(name) > 0;
  const CGEventFlags allowed = kCGEventFlagMaskCommand | kCGEventFlagMaskShift |
                               kCGEventFlagMaskAlternate | kCGEventFlagMaskControl;

  if (!bare && !combo) {
    FUZZ_CHECK(failure == "key_not_allowed");
    return 0;
  }
  if (modifiers && !everyPieceIsWord(*modifiers)) {
    FUZZ_CHECK(failure == "modifier_not_allowed");
    return 0;
  }
  if (failure) {
    FUZZ_CHECK(*failure == "modifier_required" && !bare);
    return 0;
  }
  FUZZ_CHECK(out.name == name);
  FUZZ_CHECK(out.code == (bare ? baseKeyCodes.at(name) : comboKeyCodes.at(name)));
  FUZZ_CHECK((out.flags & ~allowed) == 0);
  if (!bare) FUZZ_CHECK(out.flags & (kCGEventFlagMaskCommand | kCGEventFlagMaskControl));
  if (!modifiers) FUZZ_CHECK(out.flags == 0);
  return 0;
}
