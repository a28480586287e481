// fieldwright's base64: strict RFC 4648 (standard alphabet, "=" padding to a
// multiple of four, no white space or line breaks), checked against a
// decoder written apart and against re-encoding; base64String gives the
// decoded bytes as valid UTF-8 and refuses anything that is not a string.
#include <cstring>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "text.h"
#include "values.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int digit(char c) {
  const char* p = c ? std::strchr(kAlphabet, c) : nullptr;
  return p ? static_cast<int>(p - kAlphabet) : -1;
}

std::string encode(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

bool referenceAccepts(std::string_view s) {
  if (s.size() % 4 != 0) return false;
  size_t pad = 0;
  while (pad < s.size() && s[s.size() - 1 - pad] == '=') ++pad;
  if (pad > 2) return false;
  for (size_t i = 0; i + pad < s.size(); ++i)
    if (digit(s[i]) < 0) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzzBytes(data, size);

  std::optional<std::string> bytes = fieldwright::base64Bytes(input);
  FUZZ_CHECK(bytes.has_value() == referenceAccepts(input));
  if (bytes) {
    size_t pad = input.size() - input.find_last_not_of('=') - 1;
    if (input.empty()) pad = 0;
    FUZZ_CHECK(bytes->size() == input.size() / 4 * 3 - pad);
    // Equal to the input up to the bits the padding leaves unused.
    std::string again = encode(*bytes);
    FUZZ_CHECK(again.size() == input.size());
    FUZZ_CHECK(fieldwright::base64Bytes(again) == bytes);
    size_t exactUpTo = input.size() - (pad ? pad + 1 : 0);
    FUZZ_CHECK(again.compare(0, exactUpTo, input.substr(0, exactUpTo)) == 0);
  }
  // The encoding of the raw input always decodes back to it.
  FUZZ_CHECK(fieldwright::base64Bytes(encode(input)) == std::string(input));

  nlohmann::json value = std::string(sanitizeUtf8(input));
  std::optional<std::string> text = fieldwright::base64String(value);
  std::optional<std::string> expected = fieldwright::base64Bytes(sanitizeUtf8(input));
  FUZZ_CHECK(text.has_value() == expected.has_value());
  if (text) {
    FUZZ_CHECK(referenceValidUtf8(*text));
    FUZZ_CHECK(*text == sanitizeUtf8(*expected));
  }
  FUZZ_CHECK(!fieldwright::base64String(nlohmann::json(size)));
  FUZZ_CHECK(!fieldwright::base64String(nlohmann::json::array({encode(input)})));
  return 0;
}
