// Finding a running application by a name the host typed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace strokecaster {

// The comparison key of a name or query: lower-cased with every U+0020
// removed (other white space stays). A text with non-ASCII characters is
// lower-cased by the Unicode case mapping and brought to its canonical
// decomposition, so canonically equivalent names give the same key.
std::string norm(std::string_view text);

// Which pass finds key `key` for the normalized query `q`: 1 equal, 2 begins
// with q, 3 contains q, 0 none. In a non-ASCII key a match must start and end
// between grapheme clusters, so "cafe" neither begins nor is found in "café"
// (whose decomposition does begin with those bytes).
int matchPass(std::string_view key, std::string_view q);

// The index of the key the earliest pass finds, the first in list order
// within that pass; nothing when q is empty or no pass finds one.
std::optional<size_t> pickByName(const std::vector<std::string>& keys, std::string_view q);

}  // namespace strokecaster
