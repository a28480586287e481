#include "resolve.h"

#include <algorithm>

#include "args.h"
#include "text.h"

namespace strokecaster {

namespace {

std::string withoutSpaces(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

// Whether the bytes [from, to) of key cover whole grapheme clusters.
bool onClusterEdges(const std::vector<size_t>& breaks, size_t from, size_t to) {
  return std::binary_search(breaks.begin(), breaks.end(), from) &&
         std::binary_search(breaks.begin(), breaks.end(), to);
}

}  // namespace

std::string norm(std::string_view text) {
  if (isAscii(text)) return withoutSpaces(asciiLower(text));
  // Canonically equivalent names must give one key: decompose before
  // lower-casing so that every form meets the case mapping alike, and again
  // after it, since a mapping may yield a precomposed letter. Spaces go first
  // so that marks which end up side by side are put in canonical order.
  return toNfd(toLowerUnicode(toNfd(withoutSpaces(std::string(text)))));
}

int matchPass(std::string_view key, std::string_view q) {
  if (q.empty()) return 0;
  if (key == q) return 1;
  if (key.size() < q.size()) return 0;
  if (isAscii(key)) {
    if (key.substr(0, q.size()) == q) return 2;
    return key.find(q) != std::string_view::npos ? 3 : 0;
  }
  std::vector<size_t> breaks;
  bool found = false;
  for (size_t at = key.find(q); at != std::string_view::npos; at = key.find(q, at + 1)) {
    if (!found) breaks = graphemeBreaks(key);
    found = true;
    if (onClusterEdges(breaks, at, at + q.size())) return at == 0 ? 2 : 3;
  }
  return 0;
}

std::optional<size_t> pickByName(const std::vector<std::string>& keys, std::string_view q) {
  if (q.empty()) return std::nullopt;
  std::vector<int> passes(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) passes[i] = matchPass(keys[i], q);
  for (int pass = 1; pass <= 3; ++pass)
    for (size_t i = 0; i < keys.size(); ++i)
      if (passes[i] == pass) return i;
  return std::nullopt;
}

}  // namespace strokecaster
