// Non-ASCII texts through each text service, so that every piece of Unicode
// data the services use is exercised with the archive the programs link
// (common/icu_data_items.txt): grapheme break rules (an item of the linked
// archive), and normalization and case mapping (built into ICU's library).
// A missing item shows here as a wrong answer: the services fall back to
// one cluster per scalar, or leave a text unnormalized.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text.h"

namespace {

// UTF-8 of a list of scalars, to keep invisible marks readable in the table.
std::string u8(std::initializer_list<uint32_t> scalars) {
  std::string out;
  for (uint32_t c : scalars) appendUtf8(out, c);
  return out;
}

TEST(UnicodeData, GraphemeClusters) {
  struct Row {
    const char* what;
    std::string text;
    std::vector<size_t> breaks;  // byte offsets, 0 and the end included
  };
  const std::string family = u8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466});
  const std::string rainbowFlag = u8({0x1F3F3, 0xFE0F, 0x200D, 0x1F308});
  const std::string scotland = u8({0x1F3F4, 0xE0067, 0xE0062, 0xE0073, 0xE0063, 0xE0074, 0xE007F});
  const std::vector<Row> rows = {
      {"ZWJ family", family + "!", {0, 25, 26}},
      {"two regional-indicator flags", u8({0x1F1EB, 0x1F1F7, 0x1F1E9, 0x1F1EA}), {0, 8, 16}},
      {"odd regional indicator", u8({0x1F1EB, 0x1F1F7, 0x1F1E9}), {0, 8, 12}},
      {"tag-sequence flag", scotland, {0, 28}},
      {"rainbow flag", rainbowFlag + "a", {0, 14, 15}},
      {"skin tone", u8({0x1F44D, 0x1F3FD, 0x1F44D}), {0, 8, 12}},
      {"keycap", u8({'1', 0xFE0F, 0x20E3, '2'}), {0, 7, 8}},
      {"stacked combining marks", u8({'a', 0x0308, 0x0323, 'b'}), {0, 5, 6}},
      {"mark on a non-ASCII base", u8({0x00E9, 0x0301, 0x4E2D}), {0, 4, 7}},
      {"Hangul jamo syllable", u8({0x1100, 0x1161, 0x11A8, 0xD55C}), {0, 9, 12}},
      {"Devanagari vowel sign", u8({0x0915, 0x093F, 0x0915}), {0, 6, 9}},
      {"CR LF beside non-ASCII", u8({0x00E9, '\r', '\n', 0x00E9}), {0, 2, 4, 6}},
      {"lone mark at the start", u8({0x0301, 'a'}), {0, 2, 3}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(graphemeBreaks(r.text), r.breaks) << r.what;
    EXPECT_EQ(graphemeCount(r.text), r.breaks.size() - 1) << r.what;
    EXPECT_EQ(firstGraphemes(r.text, 1), r.text.substr(0, r.breaks[1])) << r.what;
    EXPECT_EQ(lastGraphemes(r.text, 1), r.text.substr(r.breaks[r.breaks.size() - 2])) << r.what;
  }
}

TEST(UnicodeData, CanonicalEquivalence) {
  struct Row {
    const char* what;
    std::string a, b;
    bool equal;
  };
  const std::vector<Row> rows = {
      {"precomposed and decomposed", u8({0x00E9}), u8({'e', 0x0301}), true},
      {"angstrom sign, A ring, A + ring", u8({0x212B}), u8({'A', 0x030A}), true},
      {"A ring precomposed", u8({0x00C5}), u8({0x212B}), true},
      {"marks in either order (reordered)", u8({'a', 0x0323, 0x0308}), u8({'a', 0x0308, 0x0323}), true},
      {"marks of one class keep their order", u8({'a', 0x0301, 0x0300}), u8({'a', 0x0300, 0x0301}), false},
      {"Hangul syllable and its jamo", u8({0xD55C}), u8({0x1112, 0x1161, 0x11AB}), true},
      {"Vietnamese double diacritic", u8({0x1EC7}), u8({'e', 0x0323, 0x0302}), true},
      {"CJK compatibility ideograph", u8({0xF900}), u8({0x8C48}), true},
      {"a mark is not nothing", u8({'e', 0x0301}), "e", false},
      {"compatibility only (ligature)", u8({0xFB01}), "fi", false},
      {"compatibility only (fullwidth)", u8({0xFF21}), "A", false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(canonicallyEqual(r.a, r.b), r.equal) << r.what;
    EXPECT_EQ(toNfd(r.a) == toNfd(r.b), r.equal) << r.what;
  }
  EXPECT_EQ(toNfd(u8({0x00C5, 0x1EC7})), u8({'A', 0x030A, 'e', 0x0323, 0x0302}));
  EXPECT_EQ(toNfd(u8({0xD55C})), u8({0x1112, 0x1161, 0x11AB}));
}

TEST(UnicodeData, LowerCasing) {
  struct Row {
    const char* what;
    std::string text, lower;
  };
  const std::vector<Row> rows = {
      {"dotted capital I: i + combining dot (root, not Turkish)", u8({0x0130}), u8({'i', 0x0307})},
      {"dotless i stays", u8({0x0131, 'I'}), u8({0x0131, 'i'})},
      {"final sigma", u8({0x039F, 0x0394, 0x039F, 0x03A3}), u8({0x03BF, 0x03B4, 0x03BF, 0x03C2})},
      {"sigma inside a word", u8({0x03A3, 0x0391, 0x03A3, ' ', 0x0391}),
       u8({0x03C3, 0x03B1, 0x03C2, ' ', 0x03B1})},
      {"capital sharp s", u8({0x1E9E}), u8({0x00DF})},
      {"titlecase digraph", u8({0x01C5, 0x01C4}), u8({0x01C6, 0x01C6})},
      {"roman numeral", u8({0x216B}), u8({0x217B})},
      {"fullwidth", u8({0xFF21, 0xFF22}), u8({0xFF41, 0xFF42})},
      {"outside the BMP (Deseret)", u8({0x10400}), u8({0x10428})},
      {"Cyrillic and Armenian", u8({0x0416, 0x0531}), u8({0x0436, 0x0561})},
      {"no case", u8({0x4E2D, 0x2318}), u8({0x4E2D, 0x2318})},
  };
  for (const auto& r : rows) EXPECT_EQ(toLowerUnicode(r.text), r.lower) << r.what;
}

}  // namespace
