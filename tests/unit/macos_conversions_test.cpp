// The macOS backend's conversions that need no native call: text between
// the frameworks' UTF-16 and UTF-8, numbers, the value-kind dispatch and the
// mapping between the bridge's values and the platform's. What only a Mac
// can check (the native calls themselves) is listed in docs/macos.md.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "convert.h"
#include "platform_types.h"
#include "text.h"
#include "bridge_values.h"

namespace {

using native::Kind;
using native::Value;

const std::string kReplacement = "\xef\xbf\xbd";  // U+FFFD
const std::string kGrin = "\xf0\x9f\x98\x80";     // U+1F600

TEST(MacosText, UnitsFromAMisbehavingApplication) {
  struct Row {
    const char* name;
    std::u16string units;
    std::string text;
  };
  const std::vector<Row> rows = {
      {"empty", u"", ""},
      {"ascii", u"abc", "abc"},
      {"bmp", u"\u00e9\u4e2d", "\xc3\xa9\xe4\xb8\xad"},
      {"pair", {0xD83D, 0xDE00}, kGrin},
      {"high surrogate at the end", {u'a', 0xD83D}, "a" + kReplacement},
      {"low surrogate first", {0xDE00, u'b'}, kReplacement + "b"},
      {"pair in the wrong order", {0xDE00, 0xD83D}, kReplacement + kReplacement},
      {"two highs then a low", {0xD83D, 0xD83D, 0xDE00}, kReplacement + kGrin},
      {"pair cut by a letter", {0xD83D, u'x', 0xDE00}, kReplacement + "x" + kReplacement},
      {"nul inside", {u'a', 0, u'b'}, std::string("a\0b", 3)},
  };
  for (const Row& r : rows) {
    std::string text = native::textFromUnits(r.units);
    EXPECT_EQ(text, r.text) << r.name;
    EXPECT_TRUE(isValidUtf8(text)) << r.name;
    // One unit for one unit: the application's UTF-16 ranges still fit.
    EXPECT_EQ(utf16Length(text), r.units.size()) << r.name;
  }
}

TEST(MacosText, UnitsForANewString) {
  struct Row {
    const char* name;
    std::string text;
    std::u16string units;
  };
  const std::vector<Row> rows = {
      {"empty", "", u""},
      {"mixed planes", "\xc3\xa9\xe4\xb8\xad" + kGrin, {0x00E9, 0x4E2D, 0xD83D, 0xDE00}},
      {"stray byte", "a\xff" "b", {u'a', 0xFFFD, u'b'}},
      {"truncated four-byte sequence", "\xf0\x9f\x98", {0xFFFD}},
      {"surrogate written in UTF-8", "\xed\xa0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
      {"overlong slash", "\xc0\xaf", {0xFFFD, 0xFFFD}},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
  };
  for (const Row& r : rows) {
    std::u16string units = native::unitsFromText(r.text);
    EXPECT_EQ(units, r.units) << r.name;
    // The programs compute ranges with utf16Length: the string the
    // application gets has exactly that many units.
    EXPECT_EQ(units.size(), utf16Length(r.text)) << r.name;
    if (isValidUtf8(r.text)) {
      EXPECT_EQ(native::textFromUnits(units), r.text) << r.name;
    }
  }
}

TEST(MacosText, WhenTheFastConversionStands) {
  struct Row {
    const char* name;
    int64_t converted, length;
    std::string bytes;
    bool complete;
  };
  const std::vector<Row> rows = {
      {"empty", 0, 0, "", true},
      {"whole", 3, 3, "abc", true},
      {"pair: two units, four bytes", 2, 2, kGrin, true},
      {"stopped at an unpaired surrogate", 1, 2, "a", false},
      {"nothing converted", 0, 1, "", false},
      {"lone surrogate written as three bytes", 2, 2, "a\xed\xa0\x80", false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(native::completeConversion(r.converted, r.length, r.bytes), r.complete) << r.name;
}

TEST(MacosNumbers, ReadIntoPlatformValues) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* name;
    bool isFloat;
    int64_t integer;
    double real;
    int64_t wantInteger;
  };
  const std::vector<Row> rows = {
      {"integer", false, -42, 0, -42},
      {"largest integer", false, kMax, 0, kMax},
      {"2^53 + 1 stays exact", false, 9007199254740993, 0, 9007199254740993},
      {"fraction truncates", true, 0, 3.75, 3},
      {"negative fraction truncates toward zero", true, 0, -3.75, -3},
      {"NaN", true, 0, std::nan(""), 0},
      {"infinity saturates", true, 0, inf, kMax},
      {"minus infinity saturates", true, 0, -inf, kMin},
      {"beyond the range saturates", true, 0, 1e300, kMax},
  };
  for (const Row& r : rows) {
    Value v;
    v.kind = Kind::number;
    v.isFloat = r.isFloat;
    v.integer = r.integer;
    v.real = r.real;
    CFTypeRef p = macos::toPlatform(v);
    ASSERT_TRUE(p) << r.name;
    EXPECT_EQ(p->kind, CFKind::number) << r.name;
    EXPECT_EQ(p->integer, r.wantInteger) << r.name;
    if (r.isFloat && std::isnan(r.real))
      EXPECT_TRUE(std::isnan(p->real)) << r.name;
    else if (r.isFloat)
      EXPECT_EQ(p->real, r.real) << r.name;
    else
      EXPECT_EQ(p->real, static_cast<double>(r.integer)) << r.name;
  }
}

TEST(MacosNumbers, WrittenAsIntegerOrDouble) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Row {
    const char* name;
    CFTypeRef value;
    bool asInteger;
    int64_t integer;
  };
  const std::vector<Row> rows = {
      {"integer", CFNumberCreateInt(7), true, 7},
      {"largest integer keeps its value", CFNumberCreateInt(kMax), true, kMax},
      {"2^53 + 1 keeps its value", CFNumberCreateInt(9007199254740993), true, 9007199254740993},
      {"whole double", CFNumberCreate(2.0), true, 2},
      {"fraction", CFNumberCreate(0.5), false, 0},
      {"minus zero", CFNumberCreate(-0.0), false, 0},
      {"NaN", CFNumberCreate(std::nan("")), false, 0},
      {"infinity", CFNumberCreate(std::numeric_limits<double>::infinity()), false, 0},
      {"2^63", CFNumberCreate(9223372036854775808.0), true, kMax},
      {"beyond the range", CFNumberCreate(1e19), false, 0},
  };
  for (const Row& r : rows) {
    auto v = macos::toNative(r.value);
    ASSERT_TRUE(v) << r.name;
    EXPECT_EQ(v->kind, Kind::number) << r.name;
    EXPECT_EQ(!v->isFloat, r.asInteger) << r.name;
    if (r.asInteger) {
      EXPECT_EQ(v->integer, r.integer) << r.name;
    } else if (!std::isnan(r.value->real)) {
      EXPECT_EQ(v->real, r.value->real) << r.name;
    }
  }
}

TEST(MacosDispatch, KindOfEachNativeType) {
  native::TypeIds ids;
  ids.string = 7;
  ids.attributedString = 11;
  ids.number = 22;
  ids.boolean = 21;
  ids.element = 301;
  ids.array = 19;
  ids.dictionary = 18;
  ids.url = 29;
  ids.axValue = 302;
  struct Row {
    const char* name;
    unsigned long type;
    uint32_t axType;
    Kind kind;
  };
  const std::vector<Row> rows = {
      {"string", 7, 0, Kind::string},
      {"attributed string", 11, 0, Kind::attributedString},
      {"number", 22, 0, Kind::number},
      {"boolean is not a number", 21, 0, Kind::boolean},
      {"element", 301, 0, Kind::element},
      {"array", 19, 0, Kind::array},
      {"dictionary", 18, 0, Kind::dictionary},
      {"url", 29, 0, Kind::url},
      {"packed point", 302, 1, Kind::axValue},
      {"packed size", 302, 2, Kind::axValue},
      {"packed rect", 302, 3, Kind::axValue},
      {"packed range", 302, 4, Kind::axValue},
      {"packed status is an error, not a packed value", 302, 5, Kind::error},
      {"packed illegal type", 302, 0, Kind::none},
      {"packed unknown type", 302, 6, Kind::none},
      {"the AXValue type of another class is ignored", 22, 5, Kind::number},
      {"data, date, null...", 20, 0, Kind::none},
      {"not a type", 0, 0, Kind::none},
  };
  for (const Row& r : rows) EXPECT_EQ(native::kindOf(ids, r.type, r.axType), r.kind) << r.name;
}

Value text(Kind kind, const std::string& s) {
  Value v;
  v.kind = kind;
  v.text = s;
  return v;
}

TEST(MacosValues, ListsKeepTheirPlaces) {
  // What a multiple-attribute read gives back: a title, a value of a kind no
  // program reads, and the status of a failed attribute, in name order.
  Value status;
  status.kind = Kind::error;
  status.error = -25212;
  Value list;
  list.kind = Kind::array;
  list.items = {text(Kind::string, "File"), Value{}, status};
  CFTypeRef p = macos::toPlatform(list);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->kind, CFKind::array);
  ASSERT_EQ(p->array.size(), 3u);
  ASSERT_TRUE(p->array[0]);
  EXPECT_EQ(p->array[0]->string, "File");
  EXPECT_FALSE(p->array[1]);
  ASSERT_TRUE(p->array[2]);
  EXPECT_EQ(p->array[2]->kind, CFKind::error);
  EXPECT_EQ(p->array[2]->error, -25212);

  // A platform list with a hole is not made at all rather than shifted.
  EXPECT_FALSE(macos::toNative(CFArrayCreate({CFStringCreate("a"), nullptr, CFStringCreate("b")})));
  EXPECT_FALSE(macos::toNative(nullptr));
}

TEST(MacosValues, DictionariesUrlsAndAttributedText) {
  Value flag;
  flag.kind = Kind::boolean;
  flag.boolean = true;
  Value session;
  session.kind = Kind::dictionary;
  session.keys = {"kCGSSessionOnConsoleKey", "CGSSessionScreenIsLocked"};
  session.items = {flag, Value{}};
  CFTypeRef p = macos::toPlatform(session);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->kind, CFKind::dictionary);
  ASSERT_EQ(p->dictionary.size(), 2u);
  EXPECT_EQ(p->dictionary[0].first, "kCGSSessionOnConsoleKey");
  ASSERT_TRUE(p->dictionary[0].second);
  EXPECT_TRUE(p->dictionary[0].second->boolean);
  EXPECT_EQ(p->dictionary[1].first, "CGSSessionScreenIsLocked");
  EXPECT_FALSE(p->dictionary[1].second);

  for (Kind kind : {Kind::url, Kind::attributedString}) {
    CFTypeRef t = macos::toPlatform(text(kind, "https://example.org/a?b=c"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->kind, kind == Kind::url ? CFKind::url : CFKind::attributedString);
    EXPECT_EQ(t->string, "https://example.org/a?b=c");
    auto back = macos::toNative(t);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, kind);
    EXPECT_EQ(back->text, "https://example.org/a?b=c");
  }
}

TEST(MacosValues, PackedValuesBothWays) {
  Value point;
  point.kind = Kind::axValue;
  point.axType = native::axPoint;
  point.x = 10.5;
  point.y = -3;
  Value size = point;
  size.axType = native::axSize;
  size.width = 640;
  size.height = 480;
  Value rect = size;
  rect.axType = native::axRect;
  Value range;
  range.kind = Kind::axValue;
  range.axType = native::axRange;
  range.location = 5;
  range.length = 2;

  CGPoint pt;
  ASSERT_TRUE(AXValueGetValue(macos::toPlatform(point), kAXValueCGPointType, &pt));
  EXPECT_EQ(pt.x, 10.5);
  EXPECT_EQ(pt.y, -3);
  CGSize sz;
  ASSERT_TRUE(AXValueGetValue(macos::toPlatform(size), kAXValueCGSizeType, &sz));
  EXPECT_EQ(sz.width, 640);
  EXPECT_EQ(sz.height, 480);
  CGRect rc;
  ASSERT_TRUE(AXValueGetValue(macos::toPlatform(rect), kAXValueCGRectType, &rc));
  EXPECT_EQ(rc.origin.x, 10.5);
  EXPECT_EQ(rc.size.height, 480);
  CFRange rg;
  CFTypeRef platformRange = macos::toPlatform(range);
  ASSERT_TRUE(AXValueGetValue(platformRange, kAXValueCFRangeType, &rg));
  EXPECT_EQ(rg.location, 5);
  EXPECT_EQ(rg.length, 2);
  // Unpacking as another type fails, as natively.
  EXPECT_FALSE(AXValueGetValue(platformRange, kAXValueCGPointType, &pt));

  Value illegal = point;
  illegal.axType = native::axIllegal;
  EXPECT_FALSE(macos::toPlatform(illegal));

  // The range a program writes goes to the frameworks as the same range.
  CFRange selection{12, 0};
  auto back = macos::toNative(AXValueCreate(kAXValueCFRangeType, &selection));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->kind, Kind::axValue);
  EXPECT_EQ(back->axType, native::axRange);
  EXPECT_EQ(back->location, 12);
  EXPECT_EQ(back->length, 0);
}

TEST(MacosValues, ElementsCarryTheirNativeObject) {
  // An opaque stand-in for a native handle: only its identity matters here.
  native::Object handle = std::make_shared<int>(1);
  Value element;
  element.kind = Kind::element;
  element.element = handle;
  CFTypeRef p = macos::toPlatform(element);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->kind, CFKind::element);
  ASSERT_TRUE(p->element);
  EXPECT_EQ(p->element->ref, handle);
  auto back = macos::toNative(p);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->kind, Kind::element);
  EXPECT_EQ(back->element, handle);

  // An element value without an object is no value.
  element.element = nullptr;
  EXPECT_FALSE(macos::toPlatform(element));
}

}  // namespace
