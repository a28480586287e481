// The argument grammars shared by the programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// An optional "+" or "-", then one or more ASCII digits and nothing else,
// within the signed 64-bit range.
std::optional<int64_t> parseInt64(std::string_view text);

// The same grammar within the signed 32-bit range (a process id text).
std::optional<int32_t> parsePid(std::string_view text);

// A decimal number parsed as a whole into a 32-bit float: optional sign,
// digits with an optional fraction, optional exponent. Surrounding spaces,
// hexadecimal, "inf", "nan" and values beyond the float range are refused,
// so a coordinate is always finite.
std::optional<float> parseFloat32(std::string_view text);

// Shortest decimal text that reads back to the same double, with ".0" kept
// for integral values (800 -> 800.0). Non-finite values, which JSON cannot
// carry, give "null".
std::string formatDouble(double value);

// ASCII lower-casing (the command words and key names are ASCII).
std::string asciiLower(std::string_view text);
