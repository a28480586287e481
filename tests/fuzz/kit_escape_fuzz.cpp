// jsonEscape in both forms, and str/arr built on it, on arbitrary bytes: the
// output is valid UTF-8, holds no raw control character (nor, in the extended
// form, a raw C1 control, DEL or private-use character), uses only the escapes
// the answer lines allow, and inside quotation marks parses as one JSON string
// equal to the input with invalid sequences as U+FFFD.
#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "json_out.h"
#include "text.h"

namespace {

// The escaping algorithm written out scalar by scalar.
std::string referenceEscape(std::string_view valid, EscapeForm form) {
  std::string out;
  size_t i = 0;
  while (i < valid.size()) {
    size_t start = i;
    uint32_t c = decodeUtf8(valid, i);
    bool hex = c < 0x20;
    if (form == EscapeForm::extended && ((c >= 0x7F && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF)))
      hex = true;
    if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (hex) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      out.append(valid.substr(start, i - start));
    }
  }
  return out;
}

void checkForm(std::string_view input, const std::string& clean, EscapeForm form) {
  std::string out = jsonEscape(input, form);
  FUZZ_CHECK(referenceValidUtf8(out));
  for (char ch : out) FUZZ_CHECK(static_cast<unsigned char>(ch) >= 0x20);
  FUZZ_CHECK(out == referenceEscape(clean, form));

  std::string appended = "x";
  appendJsonEscaped(appended, input, form);
  FUZZ_CHECK(appended == "x" + out);

  std::string quoted = str(std::string(input), form);
  FUZZ_CHECK(quoted == "\"" + out + "\"");
  nlohmann::json parsed = nlohmann::json::parse(quoted, nullptr, false);
  FUZZ_CHECK(!parsed.is_discarded());
  FUZZ_CHECK(parsed.is_string());
  FUZZ_CHECK(parsed.get<std::string>() == clean);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzzBytes(data, size);
  std::string clean = sanitizeUtf8(input);
  FUZZ_CHECK(referenceValidUtf8(clean));
  checkForm(input, clean, EscapeForm::basic);
  checkForm(input, clean, EscapeForm::extended);

  // Two texts as an array: still exactly two strings, in order.
  auto [a, b] = fuzzSplit(input);
  std::string array = arr({std::string(a), std::string(b)}, EscapeForm::extended);
  nlohmann::json parsed = nlohmann::json::parse(array, nullptr, false);
  FUZZ_CHECK(parsed.is_array() && parsed.size() == 2);
  FUZZ_CHECK(parsed[0] == sanitizeUtf8(a) && parsed[1] == sanitizeUtf8(b));
  return 0;
}
