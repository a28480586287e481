// The command line, the guarded-replace request and base64.
#include <gtest/gtest.h>

#include "request.h"
#include "values.h"

namespace {

using namespace fieldwright;

TEST(CommandLine, DispatchAndUsageCodes) {
  struct Row {
    std::vector<std::string> args;
    // The expected failure code; empty means the line was accepted.
    std::string failure;
  };
  // The code depends on how far parsing gets: no command gives "usage", an unmatched name
  // "unknown_cmd", and bad arguments a code naming the command. Names match exactly, including
  // case and spaces. 9223372036854775808 is one past the int64 maximum, and 1e39 fits a double but
  // not a float, whose limit is about 3.4e38. Surplus arguments are accepted.
  const std::vector<Row> rows = {
      {{"fw"}, "usage"},
      {{}, "usage"},
      {{"fw", "READ"}, "unknown_cmd"},
      {{"fw", ""}, "unknown_cmd"},
      {{"fw", "read "}, "unknown_cmd"},
      {{"fw", "setrange", "1"}, "usage_setrange"},
      {{"fw", "setrange", "1", "+"}, "usage_setrange"},
      {{"fw", "setrange", "1", " 2"}, "usage_setrange"},
      {{"fw", "setrange", "", "2"}, "usage_setrange"},
      {{"fw", "setrange", "9223372036854775808", "0"}, "usage_setrange"},
      {{"fw", "replacesel", "0"}, "usage_replacesel"},
      {{"fw", "replacesel", "x", "0"}, "usage_replacesel"},
      {{"fw", "bounds", "1", "2.0"}, "usage_bounds"},
      {{"fw", "elementat", "1"}, "usage_elementat"},
      {{"fw", "elementat", "1", "nan"}, "usage_elementat"},
      {{"fw", "elementat", "inf", "1"}, "usage_elementat"},
      {{"fw", "elementat", " 1", "1"}, "usage_elementat"},
      {{"fw", "elementat", "1e39", "1"}, "usage_elementat"},
      {{"fw", "read"}, ""},
      {{"fw", "screeninfo", "extra"}, ""},
      {{"fw", "guarded-replace"}, ""},
  };
  for (const auto& r : rows) {
    auto p = parseCommandLine(r.args);
    EXPECT_EQ(p.failure, r.failure) << testing::PrintToString(r.args);
  }
}

TEST(CommandLine, ArgumentsAndFullFlag) {
  auto p = parseCommandLine({"fw", "setrange", "-1", "+0", "ignored"});
  // A fatal assertion, because the next line follows the spec pointer, which is only worth reading
  // after a successful parse.
  ASSERT_EQ(p.failure, "");
  EXPECT_EQ(p.line.spec->command, Command::setrange);
  EXPECT_EQ(p.line.location, -1);
  EXPECT_EQ(p.line.length, 0);

  // Both ends of the int64 range must parse without overflow; one more is refused in the table
  // above.
  auto big = parseCommandLine({"fw", "bounds", "-9223372036854775808", "9223372036854775807"});
  ASSERT_EQ(big.failure, "");
  EXPECT_EQ(big.line.location, INT64_MIN);
  EXPECT_EQ(big.line.length, INT64_MAX);

  auto at = parseCommandLine({"fw", "elementat", "950.5", "-1e2"});
  ASSERT_EQ(at.failure, "");
  EXPECT_FLOAT_EQ(at.line.x, 950.5f);
  EXPECT_FLOAT_EQ(at.line.y, -100.0f);

  // The flag may stand anywhere after the command but must match exactly, so another case, a
  // single dash or a trailing space leaves it off.
  EXPECT_FALSE(parseCommandLine({"fw", "read"}).line.full);
  EXPECT_TRUE(parseCommandLine({"fw", "read", "--full"}).line.full);
  EXPECT_TRUE(parseCommandLine({"fw", "read", "x", "--full"}).line.full);
  EXPECT_FALSE(parseCommandLine({"fw", "read", "--FULL", "-full", "--full "}).line.full);
}

TEST(GuardRequestParse, FieldsAndFallbacks) {
  // "value_b64" wins when it decodes; a line break makes it undecodable and
  // "value" is used instead. The same for the replacement text.
  auto r = parseGuardRequest(
      R"({"snapshot":{"identity":"1|AXTextField|","selLoc":-3,"selLen":0,"value_b64":"aMOp","value":"ignored"},"text_b64":"","text":"ignored"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->identity, "1|AXTextField|");
  // A negative location is kept as given; parsing checks that it is an integer, not that it fits
  // the text.
  EXPECT_EQ(r->selLoc, -3);
  EXPECT_EQ(r->selLen, 0);
  // "aMOp" decodes to the bytes 68 C3 A9, an h and a composed é.
  EXPECT_EQ(r->before, "h\xc3\xa9");
  EXPECT_EQ(r->text, "");  // empty base64 is the empty text

  // In this raw literal the \n is two characters, which the JSON parser turns into a real line
  // break inside the base64 string. A text_b64 that is not a string, here 5, also falls back to
  // the plain field.
  auto fallback = parseGuardRequest(
      R"({"snapshot":{"identity":"","selLoc":9223372036854775807,"selLen":1,"value_b64":"aMOp\n","value":"plain"},"text_b64":5,"text":"new"})");
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->selLoc, INT64_MAX);
  EXPECT_EQ(fallback->before, "plain");
  EXPECT_EQ(fallback->text, "new");

  // Decoded bytes that are not UTF-8 become U+FFFD.
  auto invalid = parseGuardRequest(
      R"({"snapshot":{"identity":"","selLoc":0,"selLen":0,"value_b64":"/w=="},"text":"x","extra":[1]})");
  // "/w==" is the single byte FF. The unknown "extra" field does not make the request fail.
  ASSERT_TRUE(invalid);
  EXPECT_EQ(invalid->before, "\xef\xbf\xbd");
}

TEST(GuardRequestParse, InvalidRequests) {
  // Most of the object rows break one thing in an otherwise complete request. 1.0 is refused
  // although it is whole, since the fields must be JSON integers. Undecodable base64 is fatal only
  // when no plain field can replace it. The deeply nested row must be refused without exhausting
  // the stack, and the last row passes its length, 14, so that the NUL byte stays inside the
  // string.
  const std::vector<std::string> rows = {
      "",
      "   ",
      "null",
      "[]",
      "\"snapshot\"",
      "{}",
      R"({"snapshot":{"identity":"","selLoc":0,"selLen":0,"value":""},"text":""} trailing)",
      R"({"snapshot":[],"text":""})",
      R"({"snapshot":{"selLoc":0,"selLen":0,"value":""},"text":""})",
      R"({"snapshot":{"identity":7,"selLoc":0,"selLen":0,"value":""},"text":""})",
      R"({"snapshot":{"identity":"","selLen":0,"value":""},"text":""})",
      R"({"snapshot":{"identity":"","selLoc":1.0,"selLen":0,"value":""},"text":""})",
      R"({"snapshot":{"identity":"","selLoc":"1","selLen":0,"value":""},"text":""})",
      R"({"snapshot":{"identity":"","selLoc":0,"selLen":9223372036854775808,"value":""},"text":""})",
      R"({"snapshot":{"identity":"","selLoc":0,"selLen":1e400,"value":""},"text":""})",
      R"({"snapshot":{"identity":"","selLoc":0,"selLen":0},"text":""})",
      R"({"snapshot":{"identity":"","selLoc":0,"selLen":0,"value_b64":"aMOp\n"},"text":""})",
      R"({"snapshot":{"identity":"","selLoc":0,"selLen":0,"value":null},"text":""})",
      R"({"snapshot":{"identity":"","selLoc":0,"selLen":0,"value":""}})",
      R"({"snapshot":{"identity":"","selLoc":0,"selLen":0,"value":""},"text_b64":"aMO"})",
      R"({"snapshot":{"identity":"","selLoc":0,"selLen":0,"value":""},"text":["x"]})",
      R"({"snapshot":{"identity":"","selLoc":0,"selLen":0,"value":""},"text":"\ud800"})",
      "{\"snapshot\":{\"identity\":\"\xff\",\"selLoc\":0,\"selLen\":0,\"value\":\"\"},\"text\":\"\"}",
      std::string(100000, '[') + std::string(100000, ']'),
      std::string("{\"snapshot\":\0}", 14),
  };
  // Cuts the message to 120 bytes, since one row is 200000 bytes long.
  for (const auto& r : rows) EXPECT_FALSE(parseGuardRequest(r)) << r.substr(0, 120);
}

TEST(Base64, StrictDecoding) {
  struct Row {
    std::string in;
    std::optional<std::string> out;
  };
  // Input comes in groups of four, with padding only at the very end: "QQ==" carries one byte,
  // "QUI=" two and "QUJD" three. Empty input is a success with no bytes, not a failure.
  const std::vector<Row> rows = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"+/+/", "\xfb\xff\xbf"},
      {"QQ", std::nullopt},        // unpadded
      {"QUI", std::nullopt},
      {"QQ==\n", std::nullopt},    // line break
      {"QU JD", std::nullopt},
      {"QQ==QUJD", std::nullopt},  // padding inside
      {"Q===", std::nullopt},
      {"====", std::nullopt},
      {"QUJD-_==", std::nullopt},  // URL-safe alphabet
      {"QU=D", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(base64Bytes(r.in), r.out) << r.in;
  // A JSON value that is not a string gives nullopt, which is what lets a request fall back to its
  // plain field.
  EXPECT_EQ(base64String(nlohmann::json(12)), std::nullopt);
  EXPECT_EQ(base64String(nlohmann::json::array()), std::nullopt);
  EXPECT_EQ(base64String(nlohmann::json("4pyT")), "\xe2\x9c\x93");
  // "gMA=" holds the bytes 80 and C0, neither valid in UTF-8 here, and each becomes its own
  // U+FFFD. The byte decoder above returns such bytes unchanged.
  EXPECT_EQ(base64String(nlohmann::json("gMA=")), "\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(ReplacementText, RawUtf8NotEmpty) {
  // Stricter than the request parser, which accepts an empty text and repairs bad bytes: here both
  // are refused.
  EXPECT_EQ(replacementText(""), std::nullopt);
  EXPECT_EQ(replacementText("a\xff"), std::nullopt);
  EXPECT_EQ(replacementText("\xed\xa0\x80"), std::nullopt);  // an encoded surrogate
  EXPECT_EQ(replacementText("\n"), "\n");                      // no trailing-newline handling
  // The length 3 is needed because a plain literal would end at the NUL, and the test must show
  // that the text after it is kept.
  EXPECT_EQ(replacementText(std::string("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
