// The stroke a way of posting sends key by key (platform/linux evdev/key_stroke.h,
// Mutter's remote desktop): the modifiers by the convention, in a fixed
// order, around the key; every press released, in reverse, since Mutter
// refuses a release of a key not pressed and a press left over would stay
// held on the seat.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <map>
#include <vector>

#include "evdev/keys.h"
#include "evdev/key_stroke.h"

using namespace lnx::evdev;

namespace {

constexpr CGEventFlags kCapsLock = 0x10000;  // the native Caps Lock flag

TEST(LinuxKeyStroke, ModifiersByTheConventionAroundTheKey) {
  struct Row {
    const char* what;
    uint16_t code;
    CGEventFlags flags;
    std::vector<uint16_t> mods;  // pressed in this order, released in reverse
  };
  const std::vector<Row> rows = {
      {"a plain key", KEY_A, 0, {}},
      {"cmd: Control", KEY_A, kCGEventFlagMaskCommand, {KEY_LEFTCTRL}},
      {"ctrl: Super", KEY_C, kCGEventFlagMaskControl, {KEY_LEFTMETA}},
      {"opt: Alt", KEY_F, kCGEventFlagMaskAlternate, {KEY_LEFTALT}},
      {"cmd+shift", KEY_S, kCGEventFlagMaskCommand | kCGEventFlagMaskShift, {KEY_LEFTCTRL, KEY_LEFTSHIFT}},
      {"all four, asked in any order", KEY_ENTER,
       kCGEventFlagMaskShift | kCGEventFlagMaskAlternate | kCGEventFlagMaskControl | kCGEventFlagMaskCommand,
       {KEY_LEFTCTRL, KEY_LEFTMETA, KEY_LEFTALT, KEY_LEFTSHIFT}},
      {"Caps Lock presses nothing", KEY_A, kCapsLock, {}},
      {"nor do device bits", KEY_A, kCGEventFlagMaskCommand | 0x1, {KEY_LEFTCTRL}},
      {"a modifier with its own flag: once, as the key", KEY_LEFTSHIFT,
       kCGEventFlagMaskCommand | kCGEventFlagMaskShift, {KEY_LEFTCTRL}},
  };
  for (const Row& r : rows) {
    std::vector<KeyStep> want;
    for (uint16_t m : r.mods) want.push_back({m, true});
    want.push_back({r.code, true});
    want.push_back({r.code, false});
    for (auto it = r.mods.rbegin(); it != r.mods.rend(); ++it) want.push_back({*it, false});
    EXPECT_EQ(strokeSteps(r.code, r.flags), want) << r.what;
  }
}

TEST(LinuxKeyStroke, FromANativeKeyEveryPressIsReleasedOnce) {
  // The allow-listed keys as strokecaster asks them, with every flag.
  const CGEventFlags every = kCGEventFlagMaskCommand | kCGEventFlagMaskControl | kCGEventFlagMaskAlternate |
                             kCGEventFlagMaskShift | kCapsLock;
  for (const KeyRow& row : keyRows()) {
    auto code = codeOfNative(row.vk);
    ASSERT_TRUE(code) << row.sym;
    std::vector<KeyStep> steps = strokeSteps(*code, every);
    std::vector<KeyStep> mods;
    for (uint16_t m : {KEY_LEFTCTRL, KEY_LEFTMETA, KEY_LEFTALT, KEY_LEFTSHIFT})
      if (m != *code) mods.push_back({m, true});
    ASSERT_EQ(steps.size(), 2 * mods.size() + 2) << row.sym;
    std::map<uint16_t, int> held;
    for (const KeyStep& s : steps) {
      int& n = held[s.code];
      if (s.pressed) {
        EXPECT_EQ(n, 0) << row.sym << ": " << s.code << " pressed twice";
        ++n;
      } else {
        EXPECT_EQ(n, 1) << row.sym << ": " << s.code << " released unpressed";
        --n;
      }
    }
    for (const auto& [c, n] : held) EXPECT_EQ(n, 0) << row.sym << ": " << c << " left held";
    // The key goes down only once every other modifier is down.
    mods.push_back({*code, true});
    EXPECT_EQ(std::vector<KeyStep>(steps.begin(), steps.begin() + static_cast<long>(mods.size())), mods)
        << row.sym;
  }
}

}  // namespace
