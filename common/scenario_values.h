// The value notation of scenarios and of the journal (docs/scenario.md):
// platform values written as JSON and read back. capture writes answers with
// it, the simulated desktop reads them and journals the values it is handed,
// and a recorded parameterised answer is found by comparing the notation of
// the parameter asked with the notation of the one recorded, so there is one
// writer and one reader.
//
// Elements are named by the caller ({"ref": id} or {"app": pid}): only it
// knows which element an id stands for.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "platform.h"

namespace scenario {

using json = nlohmann::json;

// An element as the notation names it: an element id, or the application
// element of a pid.
struct ElementName {
  std::string id;
  bool app = false;
  pid_t pid = 0;
};

// A status and whatever value came with it (status 0 may come with nothing,
// an error status with a value).
struct Answer {
  AXError status = kAXErrorSuccess;
  CFTypeRef value;
};

struct Writer {
  // The name of an element value (the record, whose address can key a table).
  std::function<ElementName(const CFValue& element)> element;
  // Optional: rewrites the texts of strings, URLs and attributed strings
  // (after invalid UTF-8 became U+FFFD); capture redacts with it.
  std::function<std::string(const std::string& text, CFKind kind)> text;
};

// The element a name stands for; `path` is where the name sits, for the
// caller's own error.
using ElementReader = std::function<CFTypeRef(const ElementName& name, const std::string& path)>;

// A value that is not in the notation: where (a JSON path below the one the
// reader was given) and what is wrong. Thrown by the readers.
struct BadValue {
  std::string path;
  std::string problem;
};

json writeValue(const CFTypeRef& value, const Writer& writer);
// A value with a status other than 0 becomes {"status": s[, "value": v]}.
json writeAnswer(const Answer& answer, const Writer& writer);
// A coordinate: the number, or "nan", "inf", "-inf" as text (JSON has no
// literal for them).
json writeCoordinate(double value);

CFTypeRef readValue(const json& j, const std::string& path, const ElementReader& elements);
Answer readAnswer(const json& j, const std::string& path, const ElementReader& elements);
// A number, or "nan", "inf", "-inf" as text.
double readCoordinate(const json& j, const std::string& path);

}  // namespace scenario
