#include "key_stroke.h"

#include "evdev_keys.h"

namespace lnx::evdev {

std::vector<KeyStep> strokeSteps(uint16_t code, CGEventFlags flags) {
  std::vector<uint16_t> mods;
  for (CGEventFlags flag : {kCGEventFlagMaskCommand, kCGEventFlagMaskControl, kCGEventFlagMaskAlternate,
                            kCGEventFlagMaskShift})
    if (flags & flag) mods.push_back(modifierCodeOf(flag));
  std::vector<KeyStep> out;
  for (uint16_t m : mods) out.push_back({m, true});
  out.push_back({code, true});
  out.push_back({code, false});
  for (auto it = mods.rbegin(); it != mods.rend(); ++it) out.push_back({*it, false});
  return out;
}

}  // namespace lnx::evdev
