// The text functions on arbitrary bytes: validity agrees with a separate
// strict check, sanitizing gives valid UTF-8 and leaves valid text alone,
// grapheme cuts give valid UTF-8 prefixes and suffixes of the sanitized text
// with the asked number of characters, UTF-16 conversions round-trip, and
// the case and normalization functions keep the text valid.
#include <algorithm>

#include "fuzz_check.h"
#include "text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t n = data[0] % 48;  // the character count of the cuts
  std::string_view text = fuzzBytes(data + 1, size - 1);

  bool valid = referenceValidUtf8(text);
  FUZZ_CHECK(isValidUtf8(text) == valid);
  {
    bool allValid = true;
    size_t i = 0;
    while (i < text.size()) {
      size_t before = i;
      bool ok = true;
      decodeUtf8(text, i, &ok);
      FUZZ_CHECK(i > before && i <= text.size());
      allValid = allValid && ok;
    }
    FUZZ_CHECK(allValid == valid);
  }

  std::string clean = sanitizeUtf8(text);
  FUZZ_CHECK(referenceValidUtf8(clean));
  FUZZ_CHECK(sanitizeUtf8(clean) == clean);
  if (valid) FUZZ_CHECK(clean == text);

  size_t total = graphemeCount(clean);
  std::vector<size_t> breaks = graphemeBreaks(clean);
  FUZZ_CHECK(breaks.size() == total + 1);
  FUZZ_CHECK(breaks.front() == 0 && breaks.back() == clean.size());
  FUZZ_CHECK(std::is_sorted(breaks.begin(), breaks.end()));
  FUZZ_CHECK(total <= clean.size());

  std::string first = firstGraphemes(text, n);
  FUZZ_CHECK(referenceValidUtf8(first));
  FUZZ_CHECK(clean.compare(0, first.size(), first) == 0);
  FUZZ_CHECK(graphemeCount(first) == std::min(n, total));
  FUZZ_CHECK(first.size() == breaks[std::min(n, total)]);

  std::string last = lastGraphemes(text, n);
  FUZZ_CHECK(referenceValidUtf8(last));
  FUZZ_CHECK(last.size() <= clean.size());
  FUZZ_CHECK(clean.compare(clean.size() - last.size(), last.size(), last) == 0);
  FUZZ_CHECK(clean.size() - last.size() == breaks[total - std::min(n, total)]);

  std::u16string units = toUtf16(text);
  FUZZ_CHECK(units.size() == utf16Length(text));
  FUZZ_CHECK(fromUtf16(units) == clean);
  FUZZ_CHECK(toUtf16(clean) == units);
  size_t offset = utf8OffsetOfUtf16(clean, static_cast<int64_t>(n));
  FUZZ_CHECK(offset <= clean.size());
  FUZZ_CHECK(toUtf16(clean.substr(0, offset)).size() <= std::max<size_t>(n, 0));
  FUZZ_CHECK(referenceValidUtf8(clean.substr(0, offset)));

  FUZZ_CHECK(referenceValidUtf8(toLowerUnicode(text)));
  std::string nfd = toNfd(clean);
  FUZZ_CHECK(referenceValidUtf8(nfd));
  FUZZ_CHECK(canonicallyEqual(clean, nfd) && canonicallyEqual(nfd, clean));
  FUZZ_CHECK(toNfd(nfd) == nfd);
  return 0;
}
