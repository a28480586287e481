// Helpers of fieldwright that never call the platform: base64, UTF-16 units,
// character cuts, number pairs, the JSON writer and the answer line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fieldwright {

// Strict base64 (RFC 4648): the standard alphabet, "=" padding to a multiple
// of four, nothing else (no line breaks, no spaces). Gives the bytes.
std::optional<std::string> base64Bytes(std::string_view text);

// A JSON value that is text and decodes as base64, as UTF-8 text with each
// invalid byte sequence replaced by U+FFFD; absent otherwise.
std::optional<std::string> base64String(const nlohmann::json& value);

// Every UTF-16 code unit of the text, in order.
std::vector<uint16_t> utf16Units(std::string_view text);

// The first n characters (grapheme clusters). Only a prefix of a long text
// is segmented, so cutting a large value costs little more than its first
// n characters.
std::string firstCharacters(std::string_view text, size_t n);

// "a,b" in the number format of the output (800 -> 800.0); absent when
// either number is not finite, so no identity or answer ever carries NaN or
// infinity.
std::optional<std::string> numberPair(double a, double b);

// True when every number is finite.
bool allFinite(std::initializer_list<double> values);

// Writes the answer line: the text and one line feed, to standard output.
void printLine(std::string_view line);

// Compact JSON text of a value. Invalid UTF-8 in a string becomes U+FFFD
// instead of an exception.
std::string writeJson(const nlohmann::json& value);

}  // namespace fieldwright
