// Text services on ICU. Texts are UTF-8; the platform's ranges are UTF-16
// code units; what a user sees as one character is an extended grapheme
// cluster. ASCII texts take fast paths that give the same results without
// ICU, so a run that never meets non-ASCII text never initialises it.
// The ICU data these need is linked in as a reduced archive
// (common/icu_data_items.txt); the plain UTF-8 helpers are in utf8.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "utf8.h"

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
