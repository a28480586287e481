#include "text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/udata.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <memory>
#include <new>
#include <vector>

namespace {

// ICU would otherwise look for data on disk ($ICU_DATA, its install folder)
// before the archive linked in. The programs read no file, and the linked
// archive holds every item they use: an item missing from it must fail, not
// be found elsewhere on one machine and not on another.
[[maybe_unused]] const bool linkedDataOnly = [] {
  UErrorCode status = U_ZERO_ERROR;
  udata_setFileAccess(UDATA_NO_FILES, &status);
  return U_SUCCESS(status);
}();

// ICU reports running out of memory as a status; the programs treat it as
// the exception it is everywhere else, so no answer is built from a count
// that stopped short.
void throwOnMemoryError(UErrorCode status) {
  if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
}

// ASCII graphemes: every byte is one cluster except that CR LF is one.
size_t asciiGraphemeCount(std::string_view text) {
  size_t n = text.size();
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '\r' && text[i + 1] == '\n') --n;
  return n;
}

// The boundaries of a text with invalid sequences (each one U+FFFD), through
// a UTF-16 copy: such texts are rare and short, and this keeps their clusters
// exactly as the UTF-16 conversion sees them.
std::vector<size_t> graphemeBoundariesOfUtf16(std::string_view text) {
  std::u16string u16 = toUtf16(text);
  // Map UTF-16 offsets back to byte offsets.
  std::vector<size_t> byteAt(u16.size() + 1, text.size());
  {
    size_t i = 0, u = 0;
    while (i < text.size()) {
      byteAt[u] = i;
      uint32_t cp = decodeUtf8(text, i);
      u += cp >= 0x10000 ? 2 : 1;
      if (cp >= 0x10000) byteAt[u - 1] = byteAt[u - 2];
    }
    byteAt[u16.size()] = text.size();
  }
  std::vector<size_t> out;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  throwOnMemoryError(status);
  if (U_FAILURE(status) || !it) {
    // Without ICU data fall back to one cluster per scalar.
    for (size_t u = 0; u <= u16.size(); ++u)
      if (out.empty() || byteAt[u] != out.back()) out.push_back(byteAt[u]);
    return out;
  }
  UText ut = UTEXT_INITIALIZER;
  utext_openUChars(&ut, reinterpret_cast<const UChar*>(u16.data()),
                   static_cast<int64_t>(u16.size()), &status);
  it->setText(&ut, status);
  for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next())
    out.push_back(byteAt[static_cast<size_t>(p)]);
  utext_close(&ut);
  return out;
}

// A character break iterator over valid UTF-8 in place: its positions are
// byte offsets, and walking it holds no copy of the text and no table of its
// boundaries, whatever the text's length. Without ICU data it is not ok and
// callers count one cluster per scalar.
class Clusters {
 public:
  explicit Clusters(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&ut_, text.data(), static_cast<int64_t>(text.size()), &status);
    throwOnMemoryError(status);
    if (U_FAILURE(status)) return;
    it_.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    throwOnMemoryError(status);
    if (U_FAILURE(status) || !it_) {
      it_.reset();
      return;
    }
    it_->setText(&ut_, status);
    throwOnMemoryError(status);
    if (U_FAILURE(status)) it_.reset();
  }
  ~Clusters() { utext_close(&ut_); }
  Clusters(const Clusters&) = delete;
  Clusters& operator=(const Clusters&) = delete;

  bool ok() const { return it_ != nullptr; }
  icu::BreakIterator& it() { return *it_; }

 private:
  UText ut_ = UTEXT_INITIALIZER;
  std::unique_ptr<icu::BreakIterator> it_;
};

// Byte offsets of the cluster boundaries of a non-ASCII text, 0 and the end
// included. Only for the callers that need every boundary (short texts).
std::vector<size_t> graphemeBoundaries(std::string_view text) {
  if (!isValidUtf8(text)) return graphemeBoundariesOfUtf16(text);
  std::vector<size_t> out;
  Clusters clusters(text);
  if (!clusters.ok()) {
    for (size_t i = 0; i < text.size(); decodeUtf8(text, i)) out.push_back(i);
    out.push_back(text.size());
    return out;
  }
  for (int32_t p = clusters.it().first(); p != icu::BreakIterator::DONE; p = clusters.it().next())
    out.push_back(static_cast<size_t>(p));
  return out;
}

}  // namespace

size_t graphemeCount(std::string_view text) {
  if (isAscii(text)) return asciiGraphemeCount(text);
  if (!isValidUtf8(text)) {
    auto b = graphemeBoundariesOfUtf16(text);
    return b.empty() ? 0 : b.size() - 1;
  }
  Clusters clusters(text);
  size_t n = 0;
  if (!clusters.ok()) {
    for (size_t i = 0; i < text.size(); decodeUtf8(text, i)) ++n;
    return n;
  }
  clusters.it().first();
  while (clusters.it().next() != icu::BreakIterator::DONE) ++n;
  return n;
}

std::string firstGraphemes(std::string_view text, size_t n) {
  if (isAscii(text)) {
    size_t i = 0, k = 0;
    while (i < text.size() && k < n) {
      i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      ++k;
    }
    return std::string(text.substr(0, i));
  }
  // The cut of a text with invalid bytes is the cut of its sanitized form:
  // a cut of the raw bytes would hand them on invalid.
  if (!isValidUtf8(text)) return firstGraphemes(sanitizeUtf8(text), n);
  Clusters clusters(text);
  size_t end = 0, k = 0;
  if (!clusters.ok()) {
    while (end < text.size() && k < n) decodeUtf8(text, end), ++k;
    return std::string(text.substr(0, end));
  }
  clusters.it().first();
  for (; k < n; ++k) {
    int32_t p = clusters.it().next();
    if (p == icu::BreakIterator::DONE) break;
    end = static_cast<size_t>(p);
  }
  return std::string(text.substr(0, end));
}

std::string lastGraphemes(std::string_view text, size_t n) {
  if (isAscii(text)) {
    size_t i = text.size(), k = 0;
    while (i > 0 && k < n) {
      i -= (i >= 2 && text[i - 1] == '\n' && text[i - 2] == '\r') ? 2 : 1;
      ++k;
    }
    return std::string(text.substr(i));
  }
  if (!isValidUtf8(text)) return lastGraphemes(sanitizeUtf8(text), n);
  Clusters clusters(text);
  size_t start = text.size(), k = 0;
  if (!clusters.ok()) {
    while (start > 0 && k < n) {
      do --start;
      while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80);
      ++k;
    }
    return std::string(text.substr(start));
  }
  // Backwards from the end: only the last n clusters are looked at.
  clusters.it().last();
  for (; k < n; ++k) {
    int32_t p = clusters.it().previous();
    if (p == icu::BreakIterator::DONE) break;
    start = static_cast<size_t>(p);
  }
  return std::string(text.substr(start));
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (isAscii(a) && isAscii(b)) return false;  // ASCII is its own decomposition
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return false;
  icu::UnicodeString ua = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
  icu::UnicodeString ub = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
  icu::UnicodeString na = nfd->normalize(ua, status);
  icu::UnicodeString nb = nfd->normalize(ub, status);
  return U_SUCCESS(status) && na == nb;
}

std::string toNfd(std::string_view text) {
  if (isAscii(text)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::UnicodeString n = nfd->normalize(u, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  n.toUTF8String(out);
  return out;
}

std::vector<size_t> graphemeBreaks(std::string_view text) {
  if (!isAscii(text)) return graphemeBoundaries(text);
  std::vector<size_t> out{0};
  for (size_t i = 1; i <= text.size(); ++i)
    if (i == text.size() || !(text[i - 1] == '\r' && text[i] == '\n')) out.push_back(i);
  return out;
}

std::string toLowerUnicode(std::string_view text) {
  if (isAscii(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}
