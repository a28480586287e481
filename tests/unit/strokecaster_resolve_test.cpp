#include <gtest/gtest.h>

#include "resolve.h"

namespace {

using strokecaster::matchPass;
using strokecaster::norm;
using strokecaster::pickByName;

const std::string eAcute = "\xc3\xa9";      // é, precomposed
const std::string eComb = "e\xcc\x81";      // e + combining acute
const std::string family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";

TEST(Norm, LowerCasesDropsSpacesOnlyAndUnifiesEquivalentForms) {
  EXPECT_EQ(norm("Google Chrome"), "googlechrome");
  EXPECT_EQ(norm("  "), "");
  EXPECT_EQ(norm("a\tb\nc"), "a\tb\nc");                  // other white space stays
  EXPECT_EQ(norm("A\xc2\xa0" "B"), "a\xc2\xa0" "b");       // so does NO-BREAK SPACE
  EXPECT_EQ(norm("CAF" + eAcute), norm("caf" + eComb));     // canonically equivalent
  EXPECT_EQ(norm("\xc3\x89" "cran"), "e\xcc\x81" "cran");  // É: Unicode lower-case, decomposed
  EXPECT_EQ(norm("\xce\xa3\xce\x9f\xce\xa6\xce\x99\xce\x91"),
            norm("\xcf\x83\xce\xbf\xcf\x86\xce\xb9\xce\xb1"));  // ΣΟΦΙΑ / σοφια
  // Marks that meet once a space is gone are put in canonical order.
  EXPECT_EQ(norm("a\xcc\x81 \xcc\xa3"), norm("a\xcc\xa3\xcc\x81"));
}

TEST(Match, PassesAndClusterEdges) {
  struct Row {
    std::string key, q;
    int pass;
  };
  const std::vector<Row> rows = {
      {"safari", "safari", 1},
      {"safari", "saf", 2},
      {"safari", "far", 3},
      {"safari", "safarix", 0},
      {"safari", "", 0},
      {"", "a", 0},
      {"abab", "ab", 2},
      {"xabab", "ab", 3},
      {norm("Caf" + eAcute), norm("CAF" + eComb), 1},
      {norm("Caf" + eAcute + " Cr\xc3\xa8me"), norm("caf" + eComb + "cr"), 2},
      {norm("Caf" + eAcute), "caf", 2},
      {norm("Caf" + eAcute), "cafe", 0},   // would split é from its accent
      {norm("Le Caf" + eAcute), "cafe", 0},
      {norm("Caf" + eAcute + " Cafe"), "cafe", 3},   // the first hit would split é; the second is whole
      {norm("cafe" + eAcute), "cafe", 2},            // "cafe" then a whole é
      {norm("\xed\x95\x9c\xea\xb5\xad"), norm("\xed\x95\x98"), 0},  // 하 is not the start of 한국
      {norm("\xed\x95\x9c\xea\xb5\xad"), norm("\xed\x95\x9c"), 2},
      {norm(family + "Chat"), norm("\xf0\x9f\x91\xa8"), 0},  // inside a ZWJ sequence
      {norm(family + "Chat"), "chat", 3},
  };
  for (const auto& r : rows) EXPECT_EQ(matchPass(r.key, r.q), r.pass) << r.key << " / " << r.q;
}

TEST(Match, EarliestPassWinsThenListOrder) {
  const std::vector<std::string> keys = {"pronotespad", "notespadlite", "notespad", "notespad", ""};
  EXPECT_EQ(pickByName(keys, "notespad"), 2u);    // exact beats earlier prefix and substring
  EXPECT_EQ(pickByName(keys, "notesp"), 1u);      // prefix beats an earlier substring
  EXPECT_EQ(pickByName(keys, "otespad"), 0u);     // substring: first in the list
  EXPECT_EQ(pickByName(keys, "lite"), 1u);
  EXPECT_EQ(pickByName(keys, "zzz"), std::nullopt);
  EXPECT_EQ(pickByName(keys, ""), std::nullopt);  // the nameless key is never found
  EXPECT_EQ(pickByName({}, "a"), std::nullopt);
}

}  // namespace
