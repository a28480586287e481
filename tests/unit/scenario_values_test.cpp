// The value notation of scenarios and the journal: what capture writes the
// simulator must read back as the same value, and a parameter the simulator
// is asked must be written exactly as the recorded one it matches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

#include "scenario_values.h"
#include "utf8.h"

namespace {

using scenario::ElementName;
using scenario::json;

// Element values need only an identity here: each fake element is a
// distinct address that nothing dereferences (no backend is linked into the
// unit tests, so there is no element record to make).
char gSlots[8];
const ElementName kNames[8] = {{"e12"}, {"#0"}, {"é/\"\\ x"}, {""},
                               {"", true, 812}, {"", true, 0}, {"", true, -1}, {"", true, INT32_MAX}};

AXUIElementRef fakeElement(size_t i) {
  return AXUIElementRef(std::shared_ptr<void>(), reinterpret_cast<AXElementImpl*>(&gSlots[i]));
}

ElementName nameOf(const CFValue& v) {
  for (size_t i = 0; i < std::size(gSlots); ++i)
    if (v.element.get() == reinterpret_cast<AXElementImpl*>(&gSlots[i])) return kNames[i];
  ADD_FAILURE() << "an element the test did not make";
  return {};
}

CFTypeRef elementNamed(const ElementName& name, const std::string& path) {
  for (size_t i = 0; i < std::size(kNames); ++i)
    if (kNames[i].app == name.app && kNames[i].id == name.id && kNames[i].pid == name.pid)
      return CFElementCreate(fakeElement(i));
  ADD_FAILURE() << path << ": an element name the test never wrote";
  return nullptr;
}

const scenario::Writer kWriter{nameOf, nullptr};

// NaN equals NaN whatever its payload; 0 and -0 differ.
bool sameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

bool sameValue(const CFTypeRef& a, const CFTypeRef& b);

bool sameAXValue(const CFValue& a, const CFValue& b) {
  if (a.axType != b.axType) return false;
  const CGRect &p = a.rect, &q = b.rect;
  switch (a.axType) {
    case kAXValueCGPointType: return sameDouble(p.origin.x, q.origin.x) && sameDouble(p.origin.y, q.origin.y);
    case kAXValueCGSizeType:
      return sameDouble(p.size.width, q.size.width) && sameDouble(p.size.height, q.size.height);
    case kAXValueCGRectType:
      return sameDouble(p.origin.x, q.origin.x) && sameDouble(p.origin.y, q.origin.y) &&
             sameDouble(p.size.width, q.size.width) && sameDouble(p.size.height, q.size.height);
    case kAXValueCFRangeType: return a.range.location == b.range.location && a.range.length == b.range.length;
    default: return true;  // no contents
  }
}

// Dictionaries have no order (their keys here are distinct).
bool sameDictionary(const CFValue& a, const CFValue& b) {
  if (a.dictionary.size() != b.dictionary.size()) return false;
  for (const auto& entry : a.dictionary) {
    auto it = std::find_if(b.dictionary.begin(), b.dictionary.end(),
                           [&](const auto& e) { return e.first == entry.first; });
    if (it == b.dictionary.end() || !sameValue(entry.second, it->second)) return false;
  }
  return true;
}

bool sameValue(const CFTypeRef& a, const CFTypeRef& b) {
  if (!a || !b) return !a && !b;
  if (a->kind != b->kind) return false;
  switch (a->kind) {
    case CFKind::string:
    case CFKind::url:
    case CFKind::attributedString: return a->string == b->string;
    case CFKind::number: return a->integer == b->integer && sameDouble(a->real, b->real);
    case CFKind::boolean: return a->boolean == b->boolean;
    case CFKind::element: return a->element == b->element;
    case CFKind::array:
      if (a->array.size() != b->array.size()) return false;
      for (size_t i = 0; i < a->array.size(); ++i)
        if (!sameValue(a->array[i], b->array[i])) return false;
      return true;
    case CFKind::axValue: return sameAXValue(*a, *b);
    case CFKind::dictionary: return sameDictionary(*a, *b);
    case CFKind::error: return a->error == b->error;
  }
  return false;
}

// Random platform values of every kind, made as the backends make them
// (through the value constructors), with the edges weighted in.
class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}

  size_t below(size_t n) { return static_cast<size_t>(rng_() % n); }

  double real() {
    static const double kEdges[] = {NAN, -NAN, INFINITY, -INFINITY, 0.0, -0.0, 1.5, -2.25, 0.1, 1.0 / 3,
                                    0x1p53, 0x1p53 + 2, -0x1p53, 0x1p63, -0x1p63, 0x1p64, 1e19, -1e300,
                                    DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN, 1e-7, 123456.0};
    switch (below(3)) {
      case 0: return kEdges[below(std::size(kEdges))];
      case 1: return static_cast<double>(static_cast<int64_t>(rng_() % 2001) - 1000) / 8;
      default:
        for (;;) {  // any finite double, by its bits
          uint64_t bits = rng_();
          double d;
          std::memcpy(&d, &bits, sizeof d);
          if (std::isfinite(d)) return d;
        }
    }
  }

  int64_t integer() {
    static const int64_t kEdges[] = {0, -1, 1, (int64_t{1} << 53) - 1, int64_t{1} << 53, (int64_t{1} << 53) + 1,
                                     -((int64_t{1} << 53) + 1), INT64_MAX, INT64_MAX - 1, INT64_MIN, INT64_MIN + 1,
                                     INT32_MAX, int64_t{INT32_MAX} + 1};
    switch (below(3)) {
      case 0: return kEdges[below(std::size(kEdges))];
      case 1: return static_cast<int64_t>(rng_() % 2001) - 1000;
      default: return static_cast<int64_t>(rng_());
    }
  }

  // NUL-free Unicode: controls, JSON's escapes, the BMP on both sides of the
  // surrogates, noncharacters and the supplementary planes.
  std::string text() {
    std::string out;
    for (size_t n = below(9); n > 0; --n) {
      uint32_t c;
      switch (below(5)) {
        case 0: c = 1 + static_cast<uint32_t>(below(0x7f)); break;
        case 1: c = static_cast<uint32_t>("\"\\/\b\f\n\r\t"[below(8)]); break;
        case 2: c = 0x80 + static_cast<uint32_t>(below(0xD800 - 0x80)); break;
        case 3: c = 0xE000 + static_cast<uint32_t>(below(0x10000 - 0xE000)); break;
        default: c = 0x10000 + static_cast<uint32_t>(below(0x110000 - 0x10000)); break;
      }
      appendUtf8(out, c);
    }
    return out;
  }

  CFTypeRef value(int depth) {
    switch (below(depth > 0 ? 17 : 15)) {
      case 0: return CFStringCreate(text());
      case 1: return CFNumberCreate(real());
      case 2: return CFNumberCreateInt(integer());
      case 3: return CFBooleanCreate(below(2) == 1);
      case 4: return CFElementCreate(fakeElement(below(std::size(gSlots))));
      case 5: {
        CGPoint p{real(), real()};
        return AXValueCreate(kAXValueCGPointType, &p);
      }
      case 6: {
        CGSize s{real(), real()};
        return AXValueCreate(kAXValueCGSizeType, &s);
      }
      case 7: {
        CGRect r{{real(), real()}, {real(), real()}};
        return AXValueCreate(kAXValueCGRectType, &r);
      }
      case 8: {
        CFRange r{integer(), integer()};
        return AXValueCreate(kAXValueCFRangeType, &r);
      }
      case 9: {  // the error kind, as the platform gives it
        auto v = std::make_shared<CFValue>();
        v->kind = CFKind::error;
        v->error = static_cast<AXError>(integer());
        return v;
      }
      case 10: {  // an AXValue of a kind with no notation of its own
        static const uint32_t kTypes[] = {kAXValueIllegalType, 6, 7, 1000, UINT32_MAX};
        auto v = std::make_shared<CFValue>();
        v->kind = CFKind::axValue;
        v->axType = static_cast<AXValueType>(kTypes[below(std::size(kTypes))]);
        return v;
      }
      case 11:
      case 12: {
        auto v = std::make_shared<CFValue>();
        v->kind = below(2) == 1 ? CFKind::url : CFKind::attributedString;
        v->string = text();
        return v;
      }
      case 13: return CFNumberCreateInt(static_cast<int64_t>(below(100)));
      case 14: return nullptr;
      case 15: {
        std::vector<CFTypeRef> items;
        for (size_t n = below(5); n > 0; --n) items.push_back(value(depth - 1));
        return CFArrayCreate(std::move(items));
      }
      default: {
        auto v = std::make_shared<CFValue>();
        v->kind = CFKind::dictionary;
        for (size_t n = below(5); n > 0; --n) {
          std::string key = text();
          bool taken = std::any_of(v->dictionary.begin(), v->dictionary.end(),
                                   [&](const auto& e) { return e.first == key; });
          if (!taken) v->dictionary.emplace_back(key, value(depth - 1));
        }
        return v;
      }
    }
  }

 private:
  std::mt19937_64 rng_;
};

CFTypeRef read(const std::string& text) { return scenario::readValue(json::parse(text), "$", elementNamed); }

std::string write(const CFTypeRef& v) { return scenario::writeValue(v, kWriter).dump(); }

// Written, the text parsed and read: the same value; written again: the same
// text. The second half is what matching a recorded parameter relies on.
TEST(ScenarioValues, RoundTripOfGeneratedValues) {
  for (uint64_t seed : {1u, 2u, 3u, 20261218u}) {
    Generator gen(seed);
    for (int i = 0; i < 1500; ++i) {
      CFTypeRef v = gen.value(4);
      std::string text = write(v);
      CFTypeRef back = read(text);
      ASSERT_TRUE(sameValue(v, back)) << "seed " << seed << " value " << i << ": " << text << " read back as "
                                      << write(back);
      ASSERT_EQ(write(back), text) << "seed " << seed << " value " << i;

      scenario::Answer answer{static_cast<AXError>(gen.below(2) ? 0 : -25200 - static_cast<int>(gen.below(14))), v};
      json written = scenario::writeAnswer(answer, kWriter);
      scenario::Answer again = scenario::readAnswer(json::parse(written.dump()), "$", elementNamed);
      ASSERT_EQ(again.status, answer.status) << written.dump();
      ASSERT_TRUE(sameValue(again.value, v)) << written.dump();
    }
  }
}

// The forms the notation settles on, each read and written back.
TEST(ScenarioValues, ReadThenWrittenInOneForm) {
  const std::pair<const char*, const char*> rows[] = {
      {R"({"number": "nan"})", R"({"number":"nan"})"},
      {R"({"number": "-inf"})", R"({"number":"-inf"})"},
      {R"({"number": 7})", "7"},
      {R"({"number": 2.5})", "2.5"},
      {"-0.0", "-0.0"},
      {"0.0", "0"},
      {"2.0", "2"},
      {"1e3", "1000"},
      {"9007199254740993", "9007199254740993"},  // 2^53 + 1, exact
      {"-9223372036854775808", "-9223372036854775808"},
      {"9223372036854775808", "9223372036854775807"},  // 2^63: the integer reading saturates
      {"18446744073709551615", "1.8446744073709552e+19"},
      {"1e19", "1e+19"},
      {R"({"point": [1, -0.0]})", R"({"point":[1.0,-0.0]})"},
      {R"({"rect": ["nan", "inf", "-inf", 1e300]})", R"({"rect":["nan","inf","-inf",1e+300]})"},
      {R"({"range": [9007199254740993, -1]})", R"({"range":[9007199254740993,-1]})"},
      {R"({"axValue": 0})", R"({"axValue":0})"},
      {R"({"axValue": 4294967295})", R"({"axValue":4294967295})"},
      {R"({"error": -25205})", R"({"error":-25205})"},
      {R"({"dict": {"b": [null, true], "a": {"url": "x:/"}}})", R"({"dict":{"a":{"url":"x:/"},"b":[null,true]}})"},
      {R"({"ref": "e12"})", R"({"ref":"e12"})"},
      {R"({"app": -1})", R"({"app":-1})"},
      {R"("\u00e9\ud83d\ude00")", "\"é😀\""},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(write(read(in)), out) << in;
}

// Values made by hand that the notation writes in a form of its own.
TEST(ScenarioValues, WrittenForms) {
  auto axValue = [](AXValueType type) {
    auto v = std::make_shared<CFValue>();
    v->kind = CFKind::axValue;
    v->axType = type;
    v->error = kAXErrorNoValue;
    return v;
  };
  auto url = [](std::string text) {
    auto v = std::make_shared<CFValue>();
    v->kind = CFKind::url;
    v->string = std::move(text);
    return v;
  };
  const std::pair<CFTypeRef, const char*> rows[] = {
      {CFNumberCreate(NAN), R"({"number":"nan"})"},
      {CFNumberCreate(-INFINITY), R"({"number":"-inf"})"},
      {CFNumberCreate(-0.0), "-0.0"},
      {CFNumberCreate(3.0), "3"},
      {CFNumberCreate(-2.5), "-2.5"},
      {CFNumberCreate(0x1p63), "9223372036854775807"},
      {CFNumberCreate(0x1p64), "1.8446744073709552e+19"},
      {CFNumberCreateInt(INT64_MIN), "-9223372036854775808"},
      {axValue(kAXValueAXErrorType), R"({"error":-25212})"},  // the error kind is the error value
      {axValue(kAXValueIllegalType), R"({"axValue":0})"},
      {axValue(static_cast<AXValueType>(9)), R"({"axValue":9})"},
      {CFStringCreate("a\xff" "b"), "\"a\xef\xbf\xbd" "b\""},  // invalid UTF-8 as U+FFFD
      {url("h\xc0"), R"({"url":"h)" "\xef\xbf\xbd" R"("})"},
      {nullptr, "null"},
  };
  for (const auto& [value, out] : rows) EXPECT_EQ(write(value), out) << out;

  // Answers: a status with or without its value; status 0 is the value alone.
  EXPECT_EQ(scenario::writeAnswer({kAXErrorNoValue, nullptr}, kWriter).dump(), R"({"status":-25212})");
  EXPECT_EQ(scenario::writeAnswer({kAXErrorNoValue, CFStringCreate("x")}, kWriter).dump(),
            R"({"status":-25212,"value":"x"})");
  EXPECT_EQ(scenario::writeAnswer({kAXErrorSuccess, nullptr}, kWriter).dump(), "null");
}

// A writer's text hook sees every text, inside arrays and dictionaries too,
// but not dictionary keys.
TEST(ScenarioValues, TextHookReachesEveryText) {
  scenario::Writer w{nameOf, [](const std::string& text, CFKind kind) {
                       return (kind == CFKind::url ? "U:" : "T:") + text;
                     }};
  CFTypeRef v = read(R"([{"dict": {"k": "v"}}, {"url": "a"}, {"attributed": "b"}, "c", 1])");
  EXPECT_EQ(scenario::writeValue(v, w).dump(),
            R"([{"dict":{"k":"T:v"}},{"url":"U:a"},{"attributed":"T:b"},"T:c",1])");
}

TEST(ScenarioValues, MalformedNotationSaysWhere) {
  struct Row {
    const char* text;
    bool answer;
    const char* path;
    const char* problem;
  };
  const Row rows[] = {
      {R"({"point": [1]})", false, "$.point", "expected an array of 2 numbers"},
      {R"([0, {"rect": [0, 0, 0, "big"]}])", false, "$[1].rect[3]", "expected a number"},
      {R"({"range": [0.5, 1]})", false, "$.range[0]", "expected an integer"},
      {R"({"range": [0, "nan"]})", false, "$.range[1]", "expected an integer"},
      {R"({"range": [0, 9223372036854775808]})", false, "$.range[1]", "expected an integer"},
      {R"({"axValue": 1})", false, "$.axValue", "a known AXValue kind"},
      {R"({"axValue": -1})", false, "$.axValue", "expected an AXValue type number"},
      {R"({"number": "NaN"})", false, "$.number", "expected a number"},
      {R"({"error": 2147483648})", false, "$.error", "expected an integer status"},
      {R"({"app": "812"})", false, "$.app", "expected a pid"},
      {R"({"dict": {"k": {"url": 5}}})", false, "$.dict.k.url", "expected a string"},
      {R"({"dict": []})", false, "$.dict", "expected an object"},
      {R"({"colour": 1})", false, "$", "unknown value notation \"colour\""},
      {R"({"point": [0, 0], "size": [1, 1]})", false, "$", "expected a value"},
      {R"({})", false, "$", "expected a value"},
      {R"({"status": "x"})", true, "$.status", "expected an integer status"},
      {R"({"status": -25212, "valeu": 1})", true, "$.valeu", "only \"status\" and \"value\""},
      {R"({"status": -25212, "value": {"ref": 3}})", true, "$.value.ref", "expected a string"},
  };
  for (const Row& r : rows) {
    try {
      if (r.answer)
        scenario::readAnswer(json::parse(r.text), "$", elementNamed);
      else
        scenario::readValue(json::parse(r.text), "$", elementNamed);
      ADD_FAILURE() << r.text << ": read without complaint";
    } catch (const scenario::BadValue& e) {
      EXPECT_EQ(e.path, r.path) << r.text;
      EXPECT_NE(e.problem.find(r.problem), std::string::npos) << r.text << ": " << e.problem;
    }
  }
}

}  // namespace
