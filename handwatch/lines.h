// The lines handwatch writes that are neither chord nor activity: the "ready"
// line and the serialization every line goes through.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform.h"

namespace handwatch {

using json = nlohmann::ordered_json;  // "type" first, for people reading the lines

// "onConsole" and "locked" come from the session dictionary (a missing or
// non-boolean value, or no dictionary at all, reads as false).
json readyLine(const CFTypeRef& session, double idleSeconds);

json errorLine(const char* reason);

// The line as written: compact JSON and one line feed; nothing when it cannot
// be serialized. A non-finite number is written as null.
std::optional<std::string> serializeLine(const json& line);

}  // namespace handwatch
