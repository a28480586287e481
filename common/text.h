// Text services. Texts are UTF-8; the platform's ranges are UTF-16 code
// units; what a user sees as one character is an extended grapheme cluster.
// ASCII texts take fast paths that give the same results without ICU, so a
// run that never meets non-ASCII text never initialises it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

size_t graphemeCount(std::string_view text);
// Cuts of the text with invalid sequences as U+FFFD, so always valid UTF-8.
std::string firstGraphemes(std::string_view text, size_t n);
std::string lastGraphemes(std::string_view text, size_t n);

// Canonical equivalence: equal canonical decompositions.
bool canonicallyEqual(std::string_view a, std::string_view b);
// The canonical decomposition (NFD); an ASCII text is its own.
std::string toNfd(std::string_view text);
// Byte offsets of the grapheme cluster boundaries in ascending order, 0 and
// the end included.
std::vector<size_t> graphemeBreaks(std::string_view text);

// Unicode full lower-case mapping (root locale).
std::string toLowerUnicode(std::string_view text);
