// Placeholder text keeps every length a program reports: UTF-16 units (the
// platform's offsets and ranges) and grapheme clusters (what fieldwright,
// strokecaster and pagereader count), and the class of each character.
#include <gtest/gtest.h>

#include <cctype>

#include "capture.h"
#include "text.h"

namespace {


TEST(CaptureRedact, PlaceholderKeepsLengthsAndShape) {
  const char* rows[] = {
      "hello world",
      "Meeting notes\nAttendees: Ana, Bo, Chidi\r\n",
      "caf\u00e9 e\u0301 \u00c5ngstr\u00f6m",
      "hello \U0001F600 world",
      "a\U0001F468\u200D\U0001F469\u200D\U0001F467e\u0301\r\n",  // a family: one cluster of 8 units
      "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA",                 // two flags
      "\U0001F44D\U0001F3FD ok",                                   // a skin tone
      "\u2764\uFE0F \u00a9 2024 \u20ac12,50",
      "\u65e5\u672c\u8a9e\u306e\u6587 \u0928\u092e\u0938\u094d\u0924\u0947 \uD55C\uAD6D\uC5B4",
      "\u0995\u09cd\u09b7 \u0b95\u0bcd\u0b95 \u1112\u1161\u11ab\u1100\u1173\u11af \uAC00\u11A8",  // conjuncts, jamo
      "\U00010400\U0001D7CE\U000F0001 \uE000",
      "tab\there\u00a0nbsp\u2028",
      "",
  };
  for (const char* row : rows) {
    std::string in = row;
    std::string out = capture::placeholder(in);
    EXPECT_EQ(utf16Length(out), utf16Length(in)) << in;
    EXPECT_EQ(graphemeCount(out), graphemeCount(in)) << in;
    EXPECT_EQ(graphemeBreaks(out).size(), graphemeBreaks(in).size()) << in;
    // Nothing of the original's letters or digits survives.
    for (char c : out) EXPECT_TRUE(!std::isalnum(static_cast<unsigned char>(c)) || c == 'x' || c == 'X' || c == '0') << in;
    // The same text always gives the same placeholder, so a selected part
    // of a value is the same part of its placeholder.
    EXPECT_EQ(capture::placeholder(in), out);
  }
  EXPECT_EQ(capture::placeholder("Ab1 ,\n"), "Xx0 .\n");
}

TEST(CaptureRedact, UrlKeepsSchemeAndHost) {
  struct UrlRow {
    const char* in;
    const char* out;
  } rows[] = {
      {"https://www.nps.example/trails", "https://www.nps.example/xxxxxx"},
      {"http://127.0.0.1:8080/index.html?q=Ab1#top", "http://127.0.0.1:8080/xxxxx.xxxx?x=Xx0#xxx"},
      {"https://example.org", "https://example.org"},
      {"file:///home/ana/Letter.pdf", "file:///xxxx/xxx/Xxxxxx.xxx"},
      {"not a url", "xxx x xxx"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(capture::redactUrl(r.in), r.out) << r.in;
    EXPECT_EQ(utf16Length(capture::redactUrl(r.in)), utf16Length(r.in)) << r.in;
  }
}

}  // namespace
