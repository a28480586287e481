/*
 * Checks the hand-written JSON output: escaping in its two forms, the small builders for strings,
 * objects and arrays, and the exit codes of the two failure functions. Those functions end the
 * process, so they run inside death tests.
 */
#include <gtest/gtest.h>

#include "json_out.h"

namespace {

struct EscapeRow {
  std::string input, basic, extended;
};

TEST(JsonEscape, BothForms) {
  const std::vector<EscapeRow> rows = {
      {"", "", ""},
      {"a\tb\nc\rd\"e\\f", "a\\tb\\nc\\rd\\\"e\\\\f", "a\\tb\\nc\\rd\\\"e\\\\f"},
      {std::string(1, '\0'), "\\u0000", "\\u0000"},
      {"\x1b\x08\x0c\x1f", "\\u001b\\u0008\\u000c\\u001f", "\\u001b\\u0008\\u000c\\u001f"},
      {"\x7f", "\x7f", "\\u007f"},
      {"\xc2\x85", "\xc2\x85", "\\u0085"},                    // U+0085
      {"\xc2\x9f\xc2\xa0", "\xc2\x9f\xc2\xa0", "\\u009f\xc2\xa0"},  // U+009F escaped, U+00A0 not
      {"\xef\x9c\xa9", "\xef\x9c\xa9", "\\uf729"},            // U+F729
      {"\xee\x80\x80", "\xee\x80\x80", "\\ue000"},            // U+E000
      {"\xef\xa3\xbf", "\xef\xa3\xbf", "\\uf8ff"},            // U+F8FF
      {"\xef\xa4\x80", "\xef\xa4\x80", "\xef\xa4\x80"},       // U+F900 stays
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},  // U+1F600, never split
      {"é中/\xe2\x80\xa8", "é中/\xe2\x80\xa8", "é中/\xe2\x80\xa8"},
      // Malformed UTF-8: each maximal invalid subpart becomes one U+FFFD.
      {"a\xff" "b", "a\xef\xbf\xbd" "b", "a\xef\xbf\xbd" "b"},
      {"\xe4\xb8", "\xef\xbf\xbd", "\xef\xbf\xbd"},
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd", "\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(jsonEscape(r.input, EscapeForm::basic), r.basic) << r.input;
    EXPECT_EQ(jsonEscape(r.input, EscapeForm::extended), r.extended) << r.input;
  }
}

TEST(JsonBuilders, StrObjArr) {
  // A missing string gives the bare word null, while an empty one gives a pair of quotes.
  EXPECT_EQ(str(std::nullopt), "null");
  EXPECT_EQ(str(std::string()), "\"\"");
  EXPECT_EQ(str(std::string("\xef\x9c\x80"), EscapeForm::extended), "\"\\uf700\"");
  EXPECT_EQ(obj({}), "{}");
  // Values of obj are JSON text already and go in as they are, so 42 stays a number; arr instead
  // quotes and escapes each element.
  EXPECT_EQ(obj({{"ok", "true"}, {"pid", "42"}}), "{\"ok\":true,\"pid\":42}");
  EXPECT_EQ(arr({}), "[]");
  EXPECT_EQ(arr({"File", "\""}), "[\"File\",\"\\\"\"]");
}

TEST(Fail, ReasonFormExitsZero) {
  // A failure told by a reason still exits with 0, so a caller has to read the output to notice
  // it.
  EXPECT_EXIT(failReason("no_command"), testing::ExitedWithCode(0), "");
  testing::internal::CaptureStdout();
  // Run in a child so the exit does not end the test binary.
  EXPECT_EXIT(
      {
        failReason("ax_press_failed", {{"axStatus", "-25204"}, {"maybeDone", "true"}},
                   EscapeForm::extended);
      },
      testing::ExitedWithCode(0), "");
  testing::internal::GetCapturedStdout();
}

TEST(Fail, ErrorFormExitsOne) { EXPECT_EXIT(failError("usage"), testing::ExitedWithCode(1), ""); }

}  // namespace
