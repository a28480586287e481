// The linux backend's plain input tables and decoding (platform/linux
// evdev/keys.h, evdev/decode.h): native codes as Linux key codes, the
// keymap the virtual keyboard posts with (compiled by libxkbcommon, as the
// compositor compiles it), and kernel input events in native terms.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <set>
#include <string>
#include <vector>

#include "evdev/decode.h"
#include "evdev/keys.h"

using namespace lnx::evdev;

namespace {

// insert().second is false for a value already in the set. Both columns must be free of
// duplicates, or one row's lookup would return another row's value and the round trip would break.
TEST(LinuxEvdevKeys, EveryRowMapsBothWaysAndNoCodeTwice) {
  std::set<CGKeyCode> natives;
  std::set<uint16_t> codes;
  for (const KeyRow& r : keyRows()) {
    EXPECT_TRUE(natives.insert(r.vk).second) << "native " << r.vk << " twice";
    EXPECT_TRUE(codes.insert(r.code).second) << "code " << r.code << " twice";
    EXPECT_EQ(codeOfNative(r.vk), r.code) << r.sym;
    EXPECT_EQ(nativeOfCode(r.code), r.vk) << r.sym;
  }
  // Positions, not characters: backspace (51) and forward delete (117).
  EXPECT_EQ(codeOfNative(51), KEY_BACKSPACE);
  EXPECT_EQ(codeOfNative(117), KEY_DELETE);
  EXPECT_EQ(codeOfNative(36), KEY_ENTER);
  // Native code 0 is a real key, A, so 0 cannot stand for no key; an unknown code gives nullopt,
  // as the next line shows.
  EXPECT_EQ(codeOfNative(0), KEY_A);
  EXPECT_EQ(codeOfNative(10), std::nullopt);  // the ISO section key: not in the table
  // A key the table does not know: 0x100 + its X keycode, as on X11.
  EXPECT_EQ(nativeOfCode(KEY_VOLUMEUP), 0x100 + KEY_VOLUMEUP + 8);
}

TEST(LinuxEvdevKeys, ModifierConvention) {
  struct Row {
    uint16_t code;
    CGEventFlags flag;
  } rows[] = {{KEY_LEFTCTRL, kCGEventFlagMaskCommand}, {KEY_RIGHTCTRL, kCGEventFlagMaskCommand},
              {KEY_LEFTMETA, kCGEventFlagMaskControl}, {KEY_RIGHTMETA, kCGEventFlagMaskControl},
              {KEY_LEFTALT, kCGEventFlagMaskAlternate}, {KEY_RIGHTALT, kCGEventFlagMaskAlternate},
              {KEY_LEFTSHIFT, kCGEventFlagMaskShift}, {KEY_CAPSLOCK, 0x10000},
              {KEY_A, 0}, {KEY_ENTER, 0}};
  for (const Row& r : rows) EXPECT_EQ(flagOfCode(r.code), r.flag) << r.code;
  // Left and right keys share a flag, so modifierCodeOf has to choose one; whichever it is must
  // lead back to the same flag.
  for (CGEventFlags f : {kCGEventFlagMaskCommand, kCGEventFlagMaskControl, kCGEventFlagMaskAlternate,
                         kCGEventFlagMaskShift})
    EXPECT_EQ(flagOfCode(modifierCodeOf(f)), f);
  // Caps Lock has a flag, but a press toggles it rather than holding it, so there is no key to
  // hold for it and the answer is 0.
  EXPECT_EQ(modifierCodeOf(0x10000), 0);
}

// The keymap as a compositor and a client compile it: each key gives the
// keysyms of its row, and the modifier keys set the real modifiers that
// xkbMaskOfFlags names.
TEST(LinuxEvdevKeys, KeymapCompilesWithTheTablesKeysymsAndModifiers) {
  // With these flags libxkbcommon looks neither in its default include directories nor at the
  // environment's default names, so the keymap text must be complete in itself and the result does
  // not depend on the machine.
  xkb_context* ctx = xkb_context_new(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  ASSERT_NE(ctx, nullptr);
  xkb_keymap* km = xkb_keymap_new_from_string(ctx, usKeymap().c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                              XKB_KEYMAP_COMPILE_NO_FLAGS);
  ASSERT_NE(km, nullptr) << usKeymap();
  xkb_state* st = xkb_state_new(km);
  for (const KeyRow& r : keyRows()) {
    // XKB keycodes are the kernel's plus 8: KEY_A is 30 and is looked up as 38. No modifier is set
    // in st yet, so each key gives its unshifted keysym.
    xkb_keycode_t kc = r.code + 8;
    char name[64] = {};
    xkb_keysym_get_name(xkb_state_key_get_one_sym(st, kc), name, sizeof name);
    EXPECT_STREQ(name, r.sym) << "key " << r.code;
  }
  // Shift: the shifted symbol; the mask the virtual keyboard sends for it.
  xkb_state_update_mask(st, xkbMaskOfFlags(kCGEventFlagMaskShift), 0, 0, 0, 0, 0);
  char name[64] = {};
  xkb_keysym_get_name(xkb_state_key_get_one_sym(st, KEY_SLASH + 8), name, sizeof name);
  EXPECT_STREQ(name, "question");
  xkb_keysym_get_name(xkb_state_key_get_one_sym(st, KEY_A + 8), name, sizeof name);
  EXPECT_STREQ(name, "A");
  // Each modifier key, pressed, sets exactly the mask its flag is sent as.
  for (CGEventFlags f : {kCGEventFlagMaskCommand, kCGEventFlagMaskControl, kCGEventFlagMaskAlternate,
                         kCGEventFlagMaskShift}) {
    // A fresh state for each flag, so the modifiers of the last one don't add to the mask.
    xkb_state* s = xkb_state_new(km);
    xkb_state_update_key(s, modifierCodeOf(f) + 8, XKB_KEY_DOWN);
    EXPECT_EQ(xkb_state_serialize_mods(s, XKB_STATE_MODS_DEPRESSED), xkbMaskOfFlags(f)) << f;
    xkb_state_unref(s);
  }
  // Real modifiers have fixed places, and a mask is 1 shifted by the place: Control is 1 << 2 = 4,
  // Alt 1 << 3 = 8, the logo key 1 << 6 = 64.
  EXPECT_EQ(xkb_keymap_mod_get_index(km, XKB_MOD_NAME_CTRL), 2u);
  EXPECT_EQ(xkb_keymap_mod_get_index(km, XKB_MOD_NAME_ALT), 3u);
  EXPECT_EQ(xkb_keymap_mod_get_index(km, XKB_MOD_NAME_LOGO), 6u);
  xkb_state_unref(st);
  xkb_keymap_unref(km);
  xkb_context_unref(ctx);
}

// A kernel input event without its time. For EV_KEY the value is 1 for a press, 2 for a repeat and
// 0 for a release; for EV_REL it is the distance.
struct Ev {
  uint16_t type, code;
  int32_t value;
};

// Feeds the events one by one as from a single device: one Frame lasts the whole run, since motion
// taken from one event is given out only at a later SYN_REPORT. The Shared state is the caller's.
// An event may give no Decoded at all.
std::vector<Decoded> run(Shared& s, const std::vector<Ev>& evs) {
  Frame f;
  std::vector<Decoded> out;
  for (const Ev& e : evs)
    for (const Decoded& d : decode(s, f, e.type, e.code, e.value)) out.push_back(d);
  return out;
}

// Ends a frame. Motion and wheel events wait for it, while keys and buttons are decoded at once,
// which is why some cases below leave it out after them.
constexpr Ev kSyn{EV_SYN, SYN_REPORT, 0};

TEST(LinuxEvdevDecode, SequencesInNativeTerms) {
  // Only what is listed here is compared; distances aren't, so a case shows that a move or scroll
  // came, not how far it went.
  struct Want {
    CGEventType type;
    CGEventFlags flags;
    // Optional because 0 is a real value for both: the A key and the left button. {} means that
    // the event carries none.
    std::optional<int64_t> key, button;
  };
  struct Case {
    const char* what;
    std::vector<Ev> events;
    // With both Alt keys, for example, left down and right down each give the Alternate flag, left
    // up still gives it because right is held, and right up gives 0; each is a FlagsChanged naming
    // its own key, 58 or 61.
    std::vector<Want> want;
  } cases[] = {
      {"a key press, its repeat and release",
       {{EV_KEY, KEY_A, 1}, kSyn, {EV_KEY, KEY_A, 2}, kSyn, {EV_KEY, KEY_A, 0}, kSyn},
       {{kCGEventKeyDown, 0, 0, {}}, {kCGEventKeyDown, 0, 0, {}}, {kCGEventKeyUp, 0, 0, {}}}},
      {"Control (Command) held around a key; its own repeat says nothing",
       {{EV_KEY, KEY_LEFTCTRL, 1}, kSyn, {EV_KEY, KEY_LEFTCTRL, 2}, {EV_KEY, KEY_C, 1}, {EV_KEY, KEY_C, 0},
        {EV_KEY, KEY_LEFTCTRL, 0}},
       {{kCGEventFlagsChanged, kCGEventFlagMaskCommand, 55, {}},
        {kCGEventKeyDown, kCGEventFlagMaskCommand, 8, {}},
        {kCGEventKeyUp, kCGEventFlagMaskCommand, 8, {}},
        {kCGEventFlagsChanged, 0, 55, {}}}},
      {"both Alt keys: the flag stays while one is down",
       {{EV_KEY, KEY_LEFTALT, 1}, {EV_KEY, KEY_RIGHTALT, 1}, {EV_KEY, KEY_LEFTALT, 0}, {EV_KEY, KEY_RIGHTALT, 0}},
       {{kCGEventFlagsChanged, kCGEventFlagMaskAlternate, 58, {}},
        {kCGEventFlagsChanged, kCGEventFlagMaskAlternate, 61, {}},
        {kCGEventFlagsChanged, kCGEventFlagMaskAlternate, 58, {}},
        {kCGEventFlagsChanged, 0, 61, {}}}},
      {"Caps Lock turns on at a press and off at the next; releases say nothing",
       {{EV_KEY, KEY_CAPSLOCK, 1}, {EV_KEY, KEY_CAPSLOCK, 0}, {EV_KEY, KEY_Q, 1}, {EV_KEY, KEY_CAPSLOCK, 1},
        {EV_KEY, KEY_CAPSLOCK, 0}},
       {{kCGEventFlagsChanged, 0x10000, 57, {}}, {kCGEventKeyDown, 0x10000, 12, {}}, {kCGEventFlagsChanged, 0, 57, {}}}},
      {"motion on both axes is one move at the frame's end; a zero move is none",
       {{EV_REL, REL_X, 3}, {EV_REL, REL_Y, -2}, kSyn, {EV_REL, REL_X, 0}, kSyn},
       {{kCGEventMouseMoved, 0, {}, {}}}},
      {"a left drag: press, dragged moves, release",
       {{EV_KEY, BTN_LEFT, 1}, kSyn, {EV_REL, REL_X, 1}, kSyn, {EV_KEY, BTN_LEFT, 0}, kSyn},
       {{kCGEventLeftMouseDown, 0, {}, 0}, {kCGEventLeftMouseDragged, 0, {}, 0}, {kCGEventLeftMouseUp, 0, {}, 0}}},
      {"right, middle and side buttons; a drag with middle and side held names the middle",
       {{EV_KEY, BTN_RIGHT, 1}, {EV_KEY, BTN_RIGHT, 0}, {EV_KEY, BTN_SIDE, 1}, {EV_KEY, BTN_MIDDLE, 1},
        {EV_REL, REL_Y, 4}, kSyn, {EV_KEY, BTN_MIDDLE, 0}, {EV_KEY, BTN_SIDE, 0}},
       {{kCGEventRightMouseDown, 0, {}, 1}, {kCGEventRightMouseUp, 0, {}, 1}, {kCGEventOtherMouseDown, 0, {}, 3},
        {kCGEventOtherMouseDown, 0, {}, 2}, {kCGEventOtherMouseDragged, 0, {}, 2},
        {kCGEventOtherMouseUp, 0, {}, 2}, {kCGEventOtherMouseUp, 0, {}, 3}}},
      {"the wheel with its high-resolution twin is one scroll per frame",
       {{EV_REL, REL_WHEEL, -1}, {EV_REL, REL_WHEEL_HI_RES, -120}, kSyn, {EV_REL, REL_HWHEEL_HI_RES, 30}, kSyn},
       {{kCGEventScrollWheel, 0, {}, {}}, {kCGEventScrollWheel, 0, {}, {}}}},
      {"a dropped frame loses its motion",
       {{EV_REL, REL_X, 5}, {EV_SYN, SYN_DROPPED, 0}, kSyn},
       {}},
      {"touches, tools and unknown types give nothing",
       {{EV_KEY, BTN_TOUCH, 1}, {EV_KEY, BTN_TOOL_FINGER, 1}, {EV_MSC, MSC_SCAN, 30}, {EV_LED, LED_CAPSL, 1}, kSyn},
       {}},
      {"a key the table does not know: 0x100 + its X keycode",
       {{EV_KEY, KEY_VOLUMEUP, 1}},
       {{kCGEventKeyDown, 0, 0x100 + KEY_VOLUMEUP + 8, {}}}},
  };
  for (const Case& c : cases) {
    // A new Shared for each case: Caps Lock or a modifier left on by one would otherwise change
    // the flags of the next.
    Shared s;
    std::vector<Decoded> got = run(s, c.events);
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].type, c.want[i].type) << c.what << " #" << i;
      EXPECT_EQ(got[i].flags, c.want[i].flags) << c.what << " #" << i;
      EXPECT_EQ(got[i].key, c.want[i].key) << c.what << " #" << i;
      EXPECT_EQ(got[i].button, c.want[i].button) << c.what << " #" << i;
    }
  }
}

TEST(LinuxEvdevDecode, ModifiersHeldOnOneDeviceCountForAnother) {
  Shared s;
  // Each device has its own Frame, since its motion is collected separately, but both use one
  // Shared, where the held modifiers are kept. The mouse click therefore carries Shift from the
  // keyboard.
  Frame keyboard, mouse;
  decode(s, keyboard, EV_KEY, KEY_LEFTSHIFT, 1);
  std::vector<Decoded> click = decode(s, mouse, EV_KEY, BTN_LEFT, 1);
  ASSERT_EQ(click.size(), 1u);
  EXPECT_EQ(click[0].flags, kCGEventFlagMaskShift);
}

TEST(LinuxEvdevDecode, PosterOfADevicesName) {
  struct Row {
    const char* name;
    // What follows the prefix must be a whole positive decimal number that fits a signed 32-bit
    // pid: 2147483647 is the largest taken and one more is refused. The twenty-digit row is too
    // big even for 64 bits, so overflow must refuse rather than wrap.
    std::optional<int64_t> pid;
  } rows[] = {{"deskhand-post 4242", 4242}, {"deskhand-post 2147483647", 2147483647},
              {"deskhand-post 2147483648", std::nullopt}, {"deskhand-post 0", std::nullopt},
              {"deskhand-post ", std::nullopt}, {"deskhand-post 12x", std::nullopt},
              {"deskhand-post -5", std::nullopt}, {"deskhand-post 99999999999999999999", std::nullopt},
              {"AT Translated Set 2 keyboard", std::nullopt}, {"xdeskhand-post 12", std::nullopt}};
  for (const Row& r : rows) EXPECT_EQ(posterOfName(r.name), r.pid) << r.name;
}

}  // namespace
