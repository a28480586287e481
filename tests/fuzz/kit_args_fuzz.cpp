// The argument grammars against reference implementations written apart:
// parseInt64 and parsePid accept exactly a sign and digits within range and
// give the exact value; parseFloat32 accepts exactly the decimal grammar,
// gives the correctly rounded float and never a non-finite one; formatDouble
// reads back to the same double.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <limits>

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
    std::string_view digits = text[0] == '+' ? text.substr(1) : text;
    float exact = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), exact);
    FUZZ_CHECK(r.ptr == digits.data() + digits.size());
    if (r.ec == std::errc()) {
      // Representable: the correctly rounded value (a finite one).
      FUZZ_CHECK(f.has_value());
      FUZZ_CHECK(*f == exact && std::signbit(*f) == std::signbit(exact));
    } else {
      // Out of range: refused when too large; a tiny value gives zero or a
      // subnormal, never anything non-finite.
      // strtod saturates (to infinity or zero) where from_chars gives nothing.
      double wide = std::strtod(std::string(text).c_str(), nullptr);
      if (f) FUZZ_CHECK(std::isfinite(*f) && std::fabs(*f) <= std::numeric_limits<float>::min());
      else FUZZ_CHECK(!(std::fabs(wide) < 1));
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
      double back = 0;
      auto r = std::from_chars(formatted.data(), formatted.data() + formatted.size(), back);
      FUZZ_CHECK(r.ec == std::errc() && r.ptr == formatted.data() + formatted.size());
      FUZZ_CHECK(back == d && std::signbit(back) == std::signbit(d));
      FUZZ_CHECK(formatted.find_first_of(".e") != std::string::npos);
    }
  }
  return 0;
}
