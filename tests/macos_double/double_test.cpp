// The double of Apple's interfaces holds the backend to the rules a Mac
// enforces: these cases show each kind of fault it must catch failing, and
// run the backend's native reading code on values no scenario can hold (an
// unpaired surrogate, numbers of every width).
#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "native_cf.h"

namespace {

CFStringRef units(std::u16string text) {
  return CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<const UniChar*>(text.data()),
                                      static_cast<CFIndex>(text.size()));
}

TEST(MacosDouble, StringsAreReadInUtf16UnitsAndACutPairBecomesOneReplacement) {
  struct Case {
    std::u16string in;
    std::string out;
  };
  const Case cases[] = {
      {u"plain", "plain"},
      {u"a\U0001F600b", "a\xF0\x9F\x98\x80" "b"},       // a pair: one character, two units
      {u"a\xD83D" u"b", "a\xEF\xBF\xBD" "b"},           // a high surrogate alone
      {u"\xDE00" u"x\xD83D", "\xEF\xBF\xBD" "x\xEF\xBF\xBD"},  // low first, high last
      {u"", ""},
  };
  for (const Case& c : cases) {
    CFStringRef s = units(c.in);
    EXPECT_EQ(CFStringGetLength(s), static_cast<CFIndex>(c.in.size()));
    EXPECT_EQ(native::readString(s), c.out);
    CFRelease(s);
  }
}

TEST(MacosDouble, GetBytesStopsAtAnUnpairedSurrogateAndMeasuresWithoutABuffer) {
  CFStringRef s = units(u"ab\xD83D" u"cd");
  CFIndex used = -1;
  EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 5), kCFStringEncodingUTF8, 0, false, nullptr, 0, &used), 2);
  EXPECT_EQ(used, 2);
  UInt8 buffer[8] = {};
  EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 5), kCFStringEncodingUTF8, '?', false, buffer, 8, &used), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(used)), "ab?cd");
  CFRelease(s);
}

TEST(MacosDouble, NumbersKeepTheirTypeAndTheBackendReadsEachWidth) {
  int32_t small = -7;
  int64_t large = INT64_MAX;
  double fraction = 0.5;
  CFNumberRef numbers[] = {CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &small),
                           CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &large),
                           CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &fraction)};
  auto a = native::readValue(numbers[0]);
  auto b = native::readValue(numbers[1]);
  auto c = native::readValue(numbers[2]);
  ASSERT_TRUE(a && b && c);
  EXPECT_FALSE(a->isFloat);
  EXPECT_EQ(a->integer, -7);
  EXPECT_FALSE(b->isFloat);
  EXPECT_EQ(b->integer, INT64_MAX);
  EXPECT_TRUE(c->isFloat);
  EXPECT_EQ(c->real, 0.5);
  // Read as the wrong type: the nearest value, and false.
  SInt64 truncated = 99;
  EXPECT_FALSE(CFNumberGetValue(numbers[2], kCFNumberSInt64Type, &truncated));
  EXPECT_EQ(truncated, 0);
  SInt32 narrowed = 0;
  EXPECT_FALSE(CFNumberGetValue(numbers[1], kCFNumberSInt32Type, &narrowed));
  EXPECT_EQ(narrowed, INT32_MAX);
  for (CFNumberRef n : numbers) CFRelease(n);
}

TEST(MacosDouble, AnErrorSlotIsAnAXValueOfItsOwnType) {
  AXError status = kAXErrorNoValue;
  AXValueRef slot = AXValueCreate(kAXValueTypeAXError, &status);
  CFRange range{};
  EXPECT_FALSE(AXValueGetValue(slot, kAXValueTypeCFRange, &range));
  auto read = native::readValue(slot);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->kind, native::Kind::error);
  EXPECT_EQ(read->error, kAXErrorNoValue);
  CFRelease(slot);
}

using MacosDoubleDeath = testing::Test;

TEST(MacosDoubleDeath, AReleasePastTheLastReferenceAborts) {
  EXPECT_DEATH(
      {
        CFStringRef s = units(u"x");
        CFRelease(s);
        CFRelease(s);
      },
      "CFRelease used an object after its last release: CFString made by CFStringCreateWithCharacters");
}

TEST(MacosDoubleDeath, ReleasingAGetRuleEntryAbortsWhenItsArrayGoes) {
  EXPECT_DEATH(
      {
        CFStringRef s = units(u"x");
        const void* items[] = {s};
        CFArrayRef array = CFArrayCreate(kCFAllocatorDefault, items, 1, &kCFTypeArrayCallBacks);
        CFRelease(s);
        CFRelease(CFArrayGetValueAtIndex(array, 0));  // Get rule: not ours to release
        CFRelease(array);
      },
      "released an object past its last reference: CFString made by CFStringCreateWithCharacters");
}

TEST(MacosDoubleDeath, ReleasingAConstantAborts) {
  EXPECT_DEATH(CFRelease(kCFBooleanTrue), "released an object the system owns");
}

TEST(MacosDoubleDeath, ARangeBeyondTheUnitsAborts) {
  EXPECT_DEATH(
      {
        CFStringRef s = units(u"\U0001F600");  // one character, two units
        UniChar out[4];
        CFStringGetCharacters(s, CFRangeMake(1, 2), out);
      },
      "range \\{1, 2\\} is outside a string of 2 UTF-16 units");
}

TEST(MacosDoubleDeath, AValueNeverReleasedFailsTheRunAtExit) {
  // Held by a static: LeakSanitizer sees it as reachable, the double's own
  // count does not let it pass.
  EXPECT_EXIT(
      {
        static CFStringRef kept = units(u"kept");
        (void)kept;
        std::exit(0);
      },
      testing::ExitedWithCode(70), "1 object\\(s\\) made by a Create or Copy call were never released:\n  CFString made by CFStringCreateWithCharacters");
}

}  // namespace
