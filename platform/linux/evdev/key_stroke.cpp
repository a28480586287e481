#include "evdev/key_stroke.h"

#include "evdev/keys.h"

namespace lnx::evdev {

std::vector<KeyStep> strokeSteps(uint16_t code, CGEventFlags flags) {
  std::vector<uint16_t> mods;
  for (CGEventFlags flag : {kCGEventFlagMaskCommand, kCGEventFlagMaskControl, kCGEventFlagMaskAlternate,
                            kCGEventFlagMaskShift})
    // A modifier key posted with its own flag goes down once, as the key.
    if ((flags & flag) && modifierCodeOf(flag) != code) mods.push_back(modifierCodeOf(flag));
  std::vector<KeyStep> out;
  for (uint16_t m : mods) out.push_back({m, true});
  out.push_back({code, true});
  out.push_back({code, false});
  for (auto it = mods.rbegin(); it != mods.rend(); ++it) out.push_back({*it, false});
  return out;
}

}  // namespace lnx::evdev
