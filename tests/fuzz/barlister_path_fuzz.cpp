// barlister's press path argument: accepted only as a JSON array of at least
// two non-empty strings, whatever the bytes (deep nesting, bad UTF-8, stray
// text after the array); the titles come back exactly, as valid UTF-8, and
// survive the trip through the answer line's array writer.
#include <nlohmann/json.hpp>

#include "commands.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzzBytes(data, size);
  std::optional<std::vector<std::string>> path = barlister::parsePath(input);

  nlohmann::json doc = nlohmann::json::parse(input.begin(), input.end(), nullptr, false);
  bool wellFormed = !doc.is_discarded() && doc.is_array() && doc.size() >= 2;
  if (wellFormed)
    for (const auto& e : doc) wellFormed = wellFormed && e.is_string() && !e.get_ref<const std::string&>().empty();
  FUZZ_CHECK(path.has_value() == wellFormed);
  if (!path) return 0;

  FUZZ_CHECK(path->size() == doc.size());
  for (size_t i = 0; i < path->size(); ++i) {
    FUZZ_CHECK(!(*path)[i].empty());
    FUZZ_CHECK(referenceValidUtf8((*path)[i]));
    FUZZ_CHECK((*path)[i] == doc[i].get<std::string>());
  }
  nlohmann::json back = nlohmann::json::parse(arr(*path, EscapeForm::extended), nullptr, false);
  FUZZ_CHECK(back == doc);
  return 0;
}
