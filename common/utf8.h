// UTF-8 and UTF-16 conversions and checks: plain code, no Unicode data, so
// the programs that never need the text services (text.h) carry none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

bool isAscii(std::string_view text);
bool isValidUtf8(std::string_view text);

// Decodes one scalar at `i` and advances past it. An invalid sequence (its
// maximal subpart) gives U+FFFD and sets *valid to false.
uint32_t decodeUtf8(std::string_view text, size_t& i, bool* valid = nullptr);
void appendUtf8(std::string& out, uint32_t scalar);

// Each invalid sequence replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view text);

size_t utf16Length(std::string_view text);
std::u16string toUtf16(std::string_view text);
std::string fromUtf16(std::u16string_view text);  // lone surrogates become U+FFFD
// Byte offset in `text` of the UTF-16 offset `units` (clamped to the text;
// an offset inside a surrogate pair rounds down to the pair's start).
size_t utf8OffsetOfUtf16(std::string_view text, int64_t units);
