// The guard's comparison codes and details, and the helpers behind them.
#include <gtest/gtest.h>

#include "guard_check.h"
#include "text.h"
#include "values.h"

namespace {

using namespace fieldwright;
using Codes = std::vector<std::string>;

// Six parts split by bars: pid, role, identifier, position, size and window title. The identifier
// is empty here but still counts as a part.
const std::string kIdentity = "812|AXTextField||10.0,20.0|300.0,22.0|Notes";

TEST(GuardCompare, IdentityCodes) {
  struct Row {
    std::string live, expected;
    Codes codes;
  };
  const std::string cafeComposed = "812|AXTextField||10.0,20.0|300.0,22.0|Caf\xc3\xa9";
  const std::string cafeDecomposed = "812|AXTextField||10.0,20.0|300.0,22.0|Cafe\xcc\x81";
  // Codes come out in the order of the parts. A bar inside the title makes seven parts, so the
  // pieces can no longer be matched to names and the single code "identity" stands for all of
  // them, even when both sides have seven.
  const std::vector<Row> rows = {
      {kIdentity, kIdentity, {}},
      {cafeComposed, cafeDecomposed, {}},  // canonically equal
      {"813|AXTextField||10.0,20.0|300.0,22.0|Notes", kIdentity, {"identity_pid"}},
      {"812|AXTextArea||10.0,20.0|300.0,22.0|Drafts", kIdentity,
       {"identity_role", "identity_window_title"}},
      {"812|AXTextField|x|11.0,20.0|300.0,23.0|Notes", kIdentity,
       {"identity_ax_identifier", "identity_position", "identity_size"}},
      // Not six parts on one side: only the whole identity can be named.
      {"812|AXTextField||10.0,20.0|300.0,22.0", kIdentity, {"identity"}},
      {"812|AXTextField||10.0,20.0|300.0,22.0|A|B", kIdentity, {"identity"}},
      {"812|AXTextField||10.0,20.0|300.0,22.0|A|B", "812|AXTextField||10.0,20.0|300.0,22.0|A|C",
       {"identity"}},
      {"", kIdentity, {"identity"}},
  };
  for (const auto& r : rows) {
    // The compare functions add to the check they are given, so each row needs a new one or
    // earlier codes would leak into it.
    GuardCheck check;
    compareIdentity(r.live, r.expected, check);
    EXPECT_EQ(check.mismatch, r.codes) << r.live;
  }
}

TEST(GuardCompare, ValueFacts) {
  GuardCheck unreadable;
  compareValue(std::nullopt, "x", unreadable);
  EXPECT_EQ(unreadable.mismatch, Codes{"value_unreadable"});
  EXPECT_FALSE(unreadable.valueLenNow);

  // The composed text has 4 UTF-16 units and the decomposed one 5, yet they count as equal, so a
  // length difference alone must not raise a code.
  GuardCheck normalization;  // composed against decomposed: no code
  compareValue("caf\xc3\xa9", "cafe\xcc\x81", normalization);
  EXPECT_TRUE(normalization.mismatch.empty());

  GuardCheck differs;  // lengths in UTF-16 units: an emoji is two
  compareValue("a\xf0\x9f\x98\x80", "ab", differs);
  EXPECT_EQ(differs.mismatch, Codes{"value"});
  EXPECT_EQ(differs.valueLenNow, 3);
  EXPECT_EQ(differs.valueLenExpected, 2);
  EXPECT_EQ(differs.valueEqualUtf16, false);

  // Equal lengths do not imply equal text; the equality fact is what tells these two apart.
  GuardCheck sameLength;
  compareValue("ab", "ac", sameLength);
  EXPECT_EQ(sameLength.valueLenNow, 2);
  EXPECT_EQ(sameLength.valueEqualUtf16, false);
}

TEST(GuardCompare, SelectionCodes) {
  struct Row {
    std::optional<CFRange> live;
    Codes codes;
    // Whether the selection is to be reported at all, kept apart from whether a live range exists.
    // An unreadable selection is reported without a range.
    bool reported;
    bool hasNow;
  };
  const std::vector<Row> rows = {
      {CFRange{5, 2}, {}, false, false},
      {CFRange{6, 2}, {"sel_loc"}, true, true},
      {CFRange{6, 0}, {"sel_loc", "sel_len"}, true, true},
      {CFRange{5, 0}, {"sel_len"}, true, true},
      {std::nullopt, {"sel_unreadable"}, true, false},
  };
  for (const auto& r : rows) {
    GuardCheck check;
    // The expected selection in every row is location 5, length 2.
    compareSelection(r.live, 5, 2, check);
    EXPECT_EQ(check.mismatch, r.codes);
    EXPECT_EQ(check.selReported, r.reported);
    EXPECT_EQ(check.selNow.has_value(), r.hasNow);
  }
}

TEST(GuardDetails, OnlyTheFactsThatAreSet) {
  GuardCheck passed;
  nlohmann::json empty = nlohmann::json::object();
  putGuardDetails(passed, empty);
  EXPECT_EQ(empty, nlohmann::json::parse(R"({"mismatch":[]})"));

  // One check gathers facts from all three comparisons: the role differs, the value has 3 units
  // against 4, and the location is 5 against 4. Both selection lengths are 0, so sel_len is
  // missing. The "ok" already in the object must survive.
  GuardCheck check;
  compareIdentity("1|AXTextArea||0.0,0.0|1.0,1.0|W", "1|AXTextField||0.0,0.0|1.0,1.0|W", check);
  compareValue("new", "old!", check);
  compareSelection(CFRange{5, 0}, 4, 0, check);
  nlohmann::json details = {{"ok", false}};
  putGuardDetails(check, details);
  EXPECT_EQ(details, nlohmann::json::parse(
                         R"({"ok":false,"mismatch":["identity_role","value","sel_loc"],
                             "value_len_now":3,"value_len_expected":4,"value_equal_utf16":false,
                             "sel_now":"5,0"})"));

  GuardCheck unreadable;
  compareSelection(std::nullopt, 0, 0, unreadable);
  nlohmann::json nullNow = nlohmann::json::object();
  putGuardDetails(unreadable, nullNow);
  // Must come before the null test, because indexing a missing key on a non-const json object
  // inserts a null, which would then pass.
  EXPECT_TRUE(nullNow.contains("sel_now"));
  EXPECT_TRUE(nullNow["sel_now"].is_null());
}

TEST(Values, Utf16UnitsAndNumberPairs) {
  // The emoji lies above U+FFFF, so it becomes the surrogate pair D83D DE00.
  EXPECT_EQ(utf16Units("a\xc3\xa9\xf0\x9f\x98\x80"),
            (std::vector<uint16_t>{0x61, 0xE9, 0xD83D, 0xDE00}));
  EXPECT_TRUE(utf16Units("").empty());
  // Whole numbers keep a ".0". A NaN or infinity on either side yields no text for the pair.
  EXPECT_EQ(numberPair(100, 200.5), "100.0,200.5");
  EXPECT_EQ(numberPair(-0.1, 1e21), "-0.1,1e+21");
  EXPECT_EQ(numberPair(NAN, 1), std::nullopt);
  EXPECT_EQ(numberPair(1, -INFINITY), std::nullopt);
  EXPECT_TRUE(allFinite({1, -2, 0}));
  EXPECT_FALSE(allFinite({1, NAN}));
  // The JSON writer never throws on invalid UTF-8.
  EXPECT_EQ(writeJson(nlohmann::json{{"v", "a\xff"}}), "{\"v\":\"a\xef\xbf\xbd\"}");
}

TEST(Values, FirstCharactersMatchesWholeTextSegmentation) {
  // Each of these three is several code points but one cluster: a base with a skin tone, two
  // regional indicators, and three people linked by joiners.
  const std::string thumb = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";
  const std::string flag = "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7";
  const std::string family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";
  std::vector<std::string> texts = {"", "short", "\xc3\xa9t\xc3\xa9"};
  std::string mixed;
  // The first matching divisor wins, so 35 gives a line break, 15 a flag, 9 a family, 11 a thumb
  // and 2 an accented e. Flags are never adjacent, so their indicators cannot pair up across
  // pieces.
  for (int i = 0; i < 3000; ++i)
    mixed += i % 7 == 0 ? "\r\n" : i % 5 == 0 ? flag : i % 3 == 0 ? family : i % 2 ? thumb : "e\xcc\x81";
  texts.push_back(mixed);
  std::string ascii(100000, 'x');
  texts.push_back(ascii);
  // A long cluster sitting across the first segmentation window.
  std::string longCluster = std::string(6000, 'a') + "e" + std::string(3000, '\xcc') + "b";
  texts.push_back(longCluster);
  // One letter with 5000 accents is a single cluster of 10001 bytes, so asking for one character
  // must return all of them.
  std::string combining = "a";
  for (int i = 0; i < 5000; ++i) combining += "\xcc\x81";
  texts.push_back(combining + combining);
  // Whole-text segmentation is the reference result. The counts include zero and 5000, which is
  // more than the 3000 clusters of the mixed text.
  for (const auto& t : texts)
    for (size_t n : {size_t{0}, size_t{1}, size_t{80}, size_t{400}, size_t{5000}})
      EXPECT_EQ(firstCharacters(t, n), firstGraphemes(t, n)) << t.size() << " " << n;
}

}  // namespace
