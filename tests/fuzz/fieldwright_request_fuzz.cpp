// fieldwright's standard input: the guarded-replace request is accepted only
// when it is a JSON object with a "snapshot" object holding a string
// "identity", integer "selLoc" and "selLen" and a usable value, and a usable
// replacement text (a base64 field that decodes wins over the plain one);
// the fields come back exactly, as valid UTF-8. The replacesel text is
// accepted exactly when it is non-empty valid UTF-8, unchanged.
// Whatever the bytes, nothing is thrown.
#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "request.h"
#include "text.h"

using nlohmann::json;

namespace {

// Strict base64 written apart: the standard alphabet, length a multiple of
// four, "=" only as the last one or two characters.
std::optional<std::string> referenceBase64(const std::string& s) {
  if (s.size() % 4 != 0) return std::nullopt;
  size_t pad = 0;
  while (pad < s.size() && pad < 3 && s[s.size() - 1 - pad] == '=') ++pad;
  if (pad > 2) return std::nullopt;
  std::string bytes;
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < s.size() - pad; ++i) {
    char c = s[i];
    int d = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26
          : c >= '0' && c <= '9' ? c - '0' + 52 : c == '+' ? 62 : c == '/' ? 63 : -1;
    if (d < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<uint32_t>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return bytes;
}

std::optional<std::string> referenceText(const json& object, const char* b64, const char* plain) {
  if (auto it = object.find(b64); it != object.end() && it->is_string())
    if (auto bytes = referenceBase64(it->get<std::string>())) return sanitizeUtf8(*bytes);
  if (auto it = object.find(plain); it != object.end() && it->is_string()) return it->get<std::string>();
  return std::nullopt;
}

std::optional<int64_t> referenceInteger(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    if (it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(it->get<uint64_t>());
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  return std::nullopt;  // floats such as 1.0 are not integers
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzzBytes(data, size);

  std::optional<std::string> raw = fieldwright::replacementText(input);
  FUZZ_CHECK(raw.has_value() == (!input.empty() && referenceValidUtf8(input)));
  if (raw) FUZZ_CHECK(*raw == input);

  std::optional<fieldwright::GuardRequest> request = fieldwright::parseGuardRequest(input);
  json doc = json::parse(input.begin(), input.end(), nullptr, false);
  bool valid = !doc.is_discarded() && doc.is_object() && doc.contains("snapshot") &&
               doc["snapshot"].is_object();
  std::optional<int64_t> selLoc, selLen;
  std::optional<std::string> before, text;
  if (valid) {
    const json& snapshot = doc["snapshot"];
    valid = snapshot.contains("identity") && snapshot["identity"].is_string();
    selLoc = referenceInteger(snapshot, "selLoc");
    selLen = referenceInteger(snapshot, "selLen");
    before = referenceText(snapshot, "value_b64", "value");
    text = referenceText(doc, "text_b64", "text");
    valid = valid && selLoc && selLen && before && text;
  }
  FUZZ_CHECK(request.has_value() == valid);
  if (!request) return 0;
  FUZZ_CHECK(request->identity == doc["snapshot"]["identity"].get<std::string>());
  FUZZ_CHECK(request->selLoc == *selLoc && request->selLen == *selLen);
  FUZZ_CHECK(request->before == *before && request->text == *text);
  FUZZ_CHECK(referenceValidUtf8(request->identity));
  FUZZ_CHECK(referenceValidUtf8(request->before) && referenceValidUtf8(request->text));
  return 0;
}
