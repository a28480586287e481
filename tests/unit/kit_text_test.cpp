/*
 * Tests the text helpers and the number parsing and formatting that share this kit. The text cases
 * are chosen where bytes, UTF-16 units and visible characters differ in number, since each helper
 * counts in one of these and cuts or converts by it. The number cases fix a strict grammar, where
 * the whole text must match, and an exact output text for doubles.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "args.h"
#include "text.h"

namespace {

TEST(Graphemes, CountsAndCuts) {
  // The same n is used for both cuts, from the front and from the back.
  struct Row {
    std::string text;
    size_t count;
    size_t n;
    std::string first, last;
  };
  // Three emoji joined by two zero-width joiners: 18 bytes but one grapheme, so a cut must keep
  // them together.
  const std::string family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";
  const std::string thumb = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";  // thumbs up, skin tone
  const std::string eAcute = "e\xcc\x81";                          // e + combining acute
  // CR LF is a single grapheme, so "a\r\nb" counts 3 and its last two are "\r\nb"; in "\r\r\n" the
  // first CR stands alone. An n above the count, as 5 for three characters, returns the whole
  // text.
  const std::vector<Row> rows = {
      {"", 0, 3, "", ""},
      {"hello", 5, 3, "hel", "llo"},
      {"a\r\nb", 3, 2, "a\r\n", "\r\nb"},
      {"\r\r\n", 2, 1, "\r", "\r\n"},
      {family + "x", 2, 1, family, "x"},
      {thumb + thumb + thumb, 3, 2, thumb + thumb, thumb + thumb},
      {eAcute + "t" + eAcute, 3, 1, eAcute, eAcute},
      {"中文字", 3, 5, "中文字", "中文字"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(graphemeCount(r.text), r.count) << r.text;
    EXPECT_EQ(firstGraphemes(r.text, r.n), r.first) << r.text;
    EXPECT_EQ(lastGraphemes(r.text, r.n), r.last) << r.text;
  }
}

TEST(Utf16, LengthsAndConversion) {
  EXPECT_EQ(utf16Length("abc"), 3u);
  EXPECT_EQ(utf16Length("é"), 1u);
  EXPECT_EQ(utf16Length("\xf0\x9f\x98\x80"), 2u);
  // Six bytes but four UTF-16 units, as the emoji takes four bytes and two units. The offsets
  // below follow from this: unit 3 is the "b" at byte 5.
  std::string mixed = "a\xf0\x9f\x98\x80" "b";
  EXPECT_EQ(toUtf16(mixed).size(), 4u);
  EXPECT_EQ(fromUtf16(toUtf16(mixed)), mixed);
  // A high surrogate without its partner has no UTF-8 form and becomes U+FFFD; the "x" after it is
  // kept.
  EXPECT_EQ(fromUtf16(u"\xd800x"), "\xef\xbf\xbdx");
  EXPECT_EQ(utf8OffsetOfUtf16(mixed, 1), 1u);
  EXPECT_EQ(utf8OffsetOfUtf16(mixed, 2), 1u);  // inside the pair: rounds down
  EXPECT_EQ(utf8OffsetOfUtf16(mixed, 3), 5u);
  // An offset past the end stops at the end of the text.
  EXPECT_EQ(utf8OffsetOfUtf16(mixed, 99), mixed.size());
}

TEST(Text, CanonicalEquivalenceAndLowerCase) {
  // One side has é as a single character, the other as e with a combining accent; they are equal
  // though their bytes differ.
  EXPECT_TRUE(canonicallyEqual("caf\xc3\xa9", "cafe\xcc\x81"));
  EXPECT_FALSE(canonicallyEqual("cafe", "caf\xc3\xa9"));
  EXPECT_TRUE(canonicallyEqual("", ""));
  EXPECT_FALSE(canonicallyEqual("a", "A"));
  EXPECT_EQ(toLowerUnicode("Safari"), "safari");
  EXPECT_EQ(toLowerUnicode("ÉCRAN Ü"), "écran ü");
  EXPECT_EQ(toLowerUnicode("İ"), "i\xcc\x87");  // full mapping, root locale
  EXPECT_EQ(sanitizeUtf8("ok\xfe"), "ok\xef\xbf\xbd");
  // U+10FFFF is the last code point; the next text would encode U+110000 and is invalid.
  EXPECT_TRUE(isValidUtf8("\xf4\x8f\xbf\xbf"));
  EXPECT_FALSE(isValidUtf8("\xf4\x90\x80\x80"));
}

TEST(Args, IntegerGrammar) {
  struct Row {
    const char* text;
    std::optional<int64_t> value;
  };
  // A single sign is allowed, but needs a digit after it. Both ends of the int64 range parse, and
  // one step beyond either is refused, not clamped.
  const std::vector<Row> rows = {
      {"0", 0},
      {"+123", 123},
      {"-5", -5},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"12x", std::nullopt},
      {"+12x", std::nullopt},
      {"1e3", std::nullopt},
      {"０", std::nullopt},  // full-width digit
  };
  for (const auto& r : rows) EXPECT_EQ(parseInt64(r.text), r.value) << r.text;
  // A pid has the same grammar but must fit in 32 bits, so 2147483648 is refused although
  // parseInt64 would take it.
  EXPECT_EQ(parsePid("2147483647"), 2147483647);
  EXPECT_EQ(parsePid("-2147483648"), INT32_MIN);
  EXPECT_EQ(parsePid("2147483648"), std::nullopt);
  EXPECT_EQ(parsePid("-2147483649"), std::nullopt);
}

TEST(Args, FloatGrammar) {
  struct Row {
    const char* text;
    std::optional<float> value;
  };
  // Digits may be missing on one side of the point but not on both. 1e39 is above the largest
  // float, about 3.4e38, and is refused where a plain conversion could give infinity.
  const std::vector<Row> rows = {
      {"12", 12.0f},   {"-3.5", -3.5f}, {"+.5", 0.5f},        {"5.", 5.0f},
      {"1e2", 100.0f}, {"1E-1", 0.1f},  {"", std::nullopt},   {".", std::nullopt},
      {" 1", std::nullopt}, {"1 ", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
      {"0x10", std::nullopt}, {"1e", std::nullopt}, {"1e39", std::nullopt}, {"-1e39", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(parseFloat32(r.text), r.value) << r.text;
}

TEST(Args, DoubleFormat) {
  // A whole number keeps ".0", so the text still reads as a floating-point value.
  EXPECT_EQ(formatDouble(800), "800.0");
  EXPECT_EQ(formatDouble(22.5), "22.5");
  EXPECT_EQ(formatDouble(0.1), "0.1");
  EXPECT_EQ(formatDouble(-0.0), "-0.0");
  EXPECT_EQ(formatDouble(1e21), "1e+21");
  EXPECT_EQ(formatDouble(1.0 / 3), "0.3333333333333333");
  // JSON has no infinity or NaN, so both are written as null.
  EXPECT_EQ(formatDouble(INFINITY), "null");
  EXPECT_EQ(formatDouble(NAN), "null");
}

// Doubles where a shortest round-trip formatter can go wrong, with the texts
// the tables expect: the fewest digits, the nearest of them, plain or
// scientific by length (plain on a tie), exact digits for a plain integer.
TEST(Args, DoubleFormatEdges) {
  struct Row {
    double value;
    const char* text;
  };
  // The lengths are compared before ".0" is added: 123456789012345683968 has 21 characters against
  // 22 for 1.2345678901234568e+20, so plain wins, though the final text has 23. At 0.001 both
  // forms take 5 characters and plain is kept; 0.0001 takes 6 against 5 for 1e-04, so it turns
  // scientific.
  const std::vector<Row> rows = {
      {5e-324, "5e-324"},                                      // smallest subnormal
      {-5e-324, "-5e-324"},
      {2.5e-321, "2.5e-321"},                                  // subnormal, two digits
      {2.2250738585072014e-308, "2.2250738585072014e-308"},    // smallest normal, 17 digits
      {1.7976931348623157e308, "1.7976931348623157e+308"},     // largest
      {std::ldexp(1.0, 89), "6.189700196426902e+26"},          // printf's nearest ...901 misses below
      {std::ldexp(1.0, -24), "5.960464477539063e-08"},         // exact ...0625: the tie goes up
      {std::ldexp(1.0, 63), "9223372036854775808.0"},          // plain, exact digits
      {123456789012345683968.0, "123456789012345683968.0"},    // 21 characters: plain is shorter
      {1e20, "1e+20"},
      {1e21, "1e+21"},
      {1e22, "1e+22"},
      {9007199254740992.0, "9007199254740992.0"},              // 2^53
      {8.5e15, "8.5e+15"},
      {123456.0, "123456.0"},
      {0.001, "0.001"},                                        // plain wins the tie
      {0.0001, "1e-04"},
      {1e-5, "1e-05"},
      {4.35e-7, "4.35e-07"},
      {-1.5e-6, "-1.5e-06"},
      {0.3, "0.3"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {-INFINITY, "null"},
  };
  for (const auto& r : rows) EXPECT_EQ(formatDouble(r.value), r.text) << r.value;
}

}  // namespace
