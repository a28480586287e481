#include "values.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "args.h"
#include "text.h"

namespace fieldwright {

namespace {

// 0-63 for an alphabet character, -1 for anything else.
constexpr std::array<int8_t, 256> kBase64Digits = [] {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  return t;
}();

}  // namespace

std::optional<std::string> base64Bytes(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    size_t pad = last ? padding : 0;
    uint32_t bits = 0;
    for (size_t k = 0; k < 4; ++k) {
      unsigned char c = static_cast<unsigned char>(text[i + k]);
      int d;
      if (k >= 4 - pad) {
        d = 0;  // the padding, checked by position above
      } else {
        d = kBase64Digits[c];
        if (d < 0) return std::nullopt;  // "=" inside the text lands here too
      }
      bits = (bits << 6) | static_cast<uint32_t>(d);
    }
    out += static_cast<char>((bits >> 16) & 0xFF);
    if (pad < 2) out += static_cast<char>((bits >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(bits & 0xFF);
  }
  return out;
}

std::optional<std::string> base64String(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  auto bytes = base64Bytes(value.get_ref<const std::string&>());
  if (!bytes) return std::nullopt;
  if (isValidUtf8(*bytes)) return bytes;  // as it is: no second copy of a long text
  return sanitizeUtf8(*bytes);
}

std::vector<uint16_t> utf16Units(std::string_view text) {
  std::u16string u = toUtf16(text);
  return std::vector<uint16_t>(u.begin(), u.end());
}

std::string firstCharacters(std::string_view text, size_t n) {
  // A cluster boundary depends only on the text before it and the character
  // after it, so the boundaries inside a prefix that ends on a character
  // boundary are those of the whole text. A prefix holding more than n
  // clusters therefore gives the same first n as the whole text.
  size_t window = 4096 + 16 * n;
  while (window < text.size()) {
    size_t end = window;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    std::string_view prefix = text.substr(0, end);
    if (graphemeCount(prefix) > n) return firstGraphemes(prefix, n);
    window *= 4;
  }
  return firstGraphemes(text, n);
}

std::optional<std::string> numberPair(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b)) return std::nullopt;
  return formatDouble(a) + "," + formatDouble(b);
}

bool allFinite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

void printLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

std::string writeJson(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace fieldwright
