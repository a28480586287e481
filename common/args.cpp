#include "args.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

std::optional<int64_t> parseInt64(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  // Accumulate as a negative number so that INT64_MIN fits.
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == std::numeric_limits<int64_t>::min()) return std::nullopt;
    value = -value;
  }
  return value;
}

std::optional<int32_t> parsePid(std::string_view text) {
  auto v = parseInt64(text);
  if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(*v);
}

std::optional<float> parseFloat32(std::string_view text) {
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t whole = digits();
  size_t fraction = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    fraction = digits();
  }
  if (whole + fraction == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  std::string copy(text);
  float value = std::strtof(copy.c_str(), nullptr);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

namespace {

// A positive decimal d1.d2d3... x 10^exponent, its digits without a radix
// character.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// snprintf's "%.*e" text ("d.ddde+xx", the radix character whatever the
// locale says) as a Decimal.
Decimal parseScientific(const char* text) {
  Decimal d;
  const char* p = text;
  for (; *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') d.digits += *p;
  d.exponent = std::atoi(p + 1);
  return d;
}

// The decimal as strtod reads it back, written as an integer mantissa and
// an exponent so that no radix character (and no locale) is involved.
double readBack(const Decimal& d) {
  std::string text = d.digits + "e" + std::to_string(d.exponent - static_cast<int>(d.digits.size()) + 1);
  return std::strtod(text.c_str(), nullptr);
}

// The next decimal of as many digits above d (9.99 -> 10.0, kept as 1.00e+1).
Decimal nextUp(Decimal d) {
  size_t i = d.digits.size();
  while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
  if (i == 0) {
    d.digits.insert(d.digits.begin(), '1');
    d.digits.pop_back();
    ++d.exponent;
  } else {
    ++d.digits[i - 1];
  }
  return d;
}

// The fewest significant digits that read back to value (finite, > 0) and,
// among those, the decimal nearest to it: the digits of shortest round-trip
// formatting. printf rounds correctly at each precision. The interval that
// reads back to a power of two is narrower below it than above, so the
// nearest decimal can miss it below while its neighbour above lies inside
// (never the other way round).
Decimal shortestDecimal(double value) {
  Decimal d;
  for (int precision = 1; precision <= 17; ++precision) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
    d = parseScientific(buf);
    double back = readBack(d);
    if (back == value) break;
    if (back < value && readBack(nextUp(d)) == value) {
      d = nextUp(d);
      break;
    }
  }
  // Seventeen digits always read back; trailing zeros carry nothing.
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// The exact decimal digits of an integral value below 2^128.
std::string integerDigits(double value) {
  auto n = static_cast<unsigned __int128>(value);
  std::string out;
  do {
    out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
    n /= 10;
  } while (n != 0);
  return out;
}

}  // namespace

// The shortest digits written in plain or scientific notation, whichever is
// shorter (plain on a tie); scientific as d.ddde+xx with at least two
// exponent digits. A plain integer is written with its exact digits
// (2^63 as 9223372036854775808, not 9223372036854775800): of the plain
// texts of that length that read back, the exact one is nearest.
std::string formatDouble(double value) {
  if (!std::isfinite(value)) return "null";
  std::string out = std::signbit(value) ? "-" : "";
  double magnitude = std::fabs(value);
  if (magnitude == 0) return out + "0.0";
  Decimal d = shortestDecimal(magnitude);
  int count = static_cast<int>(d.digits.size());
  int e = d.exponent;

  // Built by appending: g++ 12 at -O3 misreads insert and "." + text as
  // overlapping copies (-Wrestrict).
  int exponentValue = e < 0 ? -e : e;
  std::string exponent = exponentValue < 10 ? "0" : "";
  exponent += std::to_string(exponentValue);
  size_t scientificLength = static_cast<size_t>(count) + (count > 1 ? 1 : 0) + 2 + exponent.size();
  size_t plainLength = e >= count - 1 ? static_cast<size_t>(e) + 1
                       : e >= 0       ? static_cast<size_t>(count) + 1
                                      : static_cast<size_t>(count - e) + 1;
  if (plainLength > scientificLength) {
    out += d.digits[0];
    if (count > 1) out.append(".").append(d.digits, 1);
    return out.append(e < 0 ? "e-" : "e+").append(exponent);
  }
  if (e >= count - 1) return out.append(integerDigits(magnitude)).append(".0");
  if (e >= 0) {
    auto point = static_cast<size_t>(e) + 1;
    return out.append(d.digits, 0, point).append(".").append(d.digits, point);
  }
  return out.append("0.").append(static_cast<size_t>(-e - 1), '0').append(d.digits);
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
