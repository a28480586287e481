// The argument grammars against reference implementations written apart:
// parseInt64 and parsePid accept exactly a sign and digits within range and
// give the exact value; parseFloat32 accepts exactly the decimal grammar,
// gives the correctly rounded float and never a non-finite one; formatDouble
// reads back to the same double and, where the C++ library is libstdc++, is
// exactly its shortest round-trip to_chars text.
//
// Only C library conversions otherwise: Apple's C++ library offers no
// floating-point from_chars or to_chars at the deployment target, and this
// file is built there too.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <limits>
#if defined(__GLIBCXX__)
#include <charconv>
#endif

#include "args.h"
#include "fuzz_check.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Sign and digits, the value in 128 bits (saturating well past the 64-bit range).
std::optional<__int128> referenceInteger(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  __int128 v = 0;
  const __int128 cap = static_cast<__int128>(1) << 100;
  for (; i < s.size(); ++i) {
    if (!isDigit(s[i])) return std::nullopt;
    if (v < cap) v = v * 10 + (s[i] - '0');
  }
  return negative ? -v : v;
}

// [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?
bool referenceFloatGrammar(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t whole = 0, fraction = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++whole;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++fraction;
  }
  if (whole + fraction == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

// The floats a decimal text (of the grammar above) may correctly round to.
// strtod gives the correctly rounded double; every float and every midpoint
// between two neighbouring floats is a double, so that double lies on the
// same side of each midpoint as the exact decimal, and rounding it to float
// gives the decimal's float. Only when it lands on a midpoint itself may
// either neighbour be right. An infinite result means too large.
struct FloatReference {
  float nearest;
  float tie;  // the other neighbour when on a midpoint, else nearest
};

FloatReference referenceFloat(std::string_view s) {
  double wide = std::strtod(std::string(s).c_str(), nullptr);
  float nearest = static_cast<float>(wide);
  FloatReference ref{nearest, nearest};
  // Infinity stands for 2^128, one step past the largest float.
  double at = std::isinf(nearest) ? std::copysign(0x1p128, wide) : nearest;
  if (at != wide && std::isfinite(wide)) {
    float other = std::nextafter(nearest, wide > at ? INFINITY : -INFINITY);
    if (std::fabs(other - wide) == std::fabs(wide - at)) ref.tie = other;
  }
  return ref;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzzBytes(data, size);

  std::optional<__int128> ref = referenceInteger(text);
  std::optional<int64_t> i64 = parseInt64(text);
  bool inInt64 = ref && *ref >= std::numeric_limits<int64_t>::min() &&
                 *ref <= std::numeric_limits<int64_t>::max();
  FUZZ_CHECK(i64.has_value() == inInt64);
  if (i64) FUZZ_CHECK(*i64 == *ref);
  std::optional<int32_t> pid = parsePid(text);
  bool inInt32 = ref && *ref >= std::numeric_limits<int32_t>::min() &&
                 *ref <= std::numeric_limits<int32_t>::max();
  FUZZ_CHECK(pid.has_value() == inInt32);
  if (pid) FUZZ_CHECK(*pid == *ref);

  std::optional<float> f = parseFloat32(text);
  if (!referenceFloatGrammar(text)) {
    FUZZ_CHECK(!f);
  } else {
    FloatReference exact = referenceFloat(text);
    auto same = [](float a, float b) { return a == b && std::signbit(a) == std::signbit(b); };
    if (std::isfinite(exact.nearest) || std::isfinite(exact.tie)) {
      // Within the float range (tiny values give zero or a subnormal).
      FUZZ_CHECK(f.has_value() || !std::isfinite(exact.nearest) || !std::isfinite(exact.tie));
      if (f) FUZZ_CHECK(same(*f, exact.nearest) || same(*f, exact.tie));
    } else {
      FUZZ_CHECK(!f);  // too large for a float
    }
  }
  if (f) FUZZ_CHECK(std::isfinite(*f));

  if (size >= sizeof(double)) {
    double d;
    std::memcpy(&d, data, sizeof d);
    std::string formatted = formatDouble(d);
    if (!std::isfinite(d)) {
      FUZZ_CHECK(formatted == "null");
    } else {
      char* end = nullptr;
      double back = std::strtod(formatted.c_str(), &end);
      FUZZ_CHECK(end == formatted.c_str() + formatted.size());
      FUZZ_CHECK(back == d && std::signbit(back) == std::signbit(d));
      FUZZ_CHECK(formatted.find_first_of(".e") != std::string::npos);
#if defined(__GLIBCXX__)
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, d);
      std::string expected(buf, r.ptr);
      if (expected.find_first_of(".e") == std::string::npos) expected += ".0";
      FUZZ_CHECK(formatted == expected);
#endif
    }
  }
  return 0;
}
