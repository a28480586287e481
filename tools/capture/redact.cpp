// Placeholder text: the same UTF-16 length and the same shape (where the
// letters, digits, spaces, marks and characters outside the BMP are), so
// every offset, length and range a program reports stays as it was.
#include <unicode/uchar.h>

#include <optional>

#include "capture.h"
#include "utf8.h"

namespace capture {

namespace {

// The stand-in of one character: same class, same UTF-16 length, and the
// same behaviour in grapheme clusters (a mark stays a mark, an emoji an
// emoji, a regional indicator one), so grapheme counts agree too.
// Scripts whose letters join in clusters by rules of their own: Hangul
// jamo and syllables, and the Indic scripts whose virama links consonants.
std::optional<uint32_t> clusterStandIn(uint32_t c, int8_t type) {
  if ((c >= 0x1100 && c <= 0x115F) || (c >= 0xA960 && c <= 0xA97F)) return 0x1100;  // leading jamo
  if ((c >= 0x1160 && c <= 0x11A7) || (c >= 0xD7B0 && c <= 0xD7C6)) return 0x1161;  // vowel jamo
  if ((c >= 0x11A8 && c <= 0x11FF) || (c >= 0xD7CB && c <= 0xD7FB)) return 0x11A8;  // trailing jamo
  if (c >= 0xAC00 && c <= 0xD7A3) return (c - 0xAC00) % 28 == 0 ? 0xAC00 : 0xAC01;  // LV or LVT syllable
  if (c == 0x094D || c == 0x09CD || c == 0x0ACD || c == 0x0B4D || c == 0x0C4D || c == 0x0D4D) return 0x094D;
  if (c >= 0x0900 && c <= 0x0DFF && type == U_OTHER_LETTER) return 0x0915;  // a consonant a virama can link
  return std::nullopt;
}

uint32_t standIn(uint32_t c) {
  int8_t type = u_charType(static_cast<UChar32>(c));
  if (auto joined = clusterStandIn(c, type)) return *joined;
  bool bmp = c < 0x10000;
  switch (type) {
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:  // joiners, marks of direction, tags
      return c;
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK: return bmp ? 0x0301 : 0x1D167;
    case U_COMBINING_SPACING_MARK: return bmp ? 0x0903 : 0x11000;
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER: return bmp ? '0' : 0x1D7CE;
    case U_UPPERCASE_LETTER:
    case U_TITLECASE_LETTER: return bmp ? 'X' : 0x10400;
    case U_LOWERCASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER: return bmp ? 'x' : 0x10428;
    case U_PRIVATE_USE_CHAR: return bmp ? 0xE000 : 0xF0000;
    default: break;
  }
  // Punctuation and symbols (and anything unassigned).
  if (c >= 0x1F1E6 && c <= 0x1F1FF) return 0x1F1FD;  // regional indicators pair up
  if (c >= 0x1F3FB && c <= 0x1F3FF) return c;        // skin-tone modifiers extend an emoji
  if (!bmp) return 0x1F600;
  if (c >= 0x2190 && c <= 0x2BFF) return 0x2764;     // pictographs that can start an emoji sequence
  return '.';
}

}  // namespace

std::string placeholder(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t c = decodeUtf8(text, i);
    if (c == '\n' || c == '\r' || c == '\t') {
      out += static_cast<char>(c);
      continue;
    }
    appendUtf8(out, standIn(c));
  }
  return out;
}

std::string redactUrl(std::string_view url) {
  // scheme://host[:port] is kept; the path, query and fragment are not.
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return placeholder(url);
  size_t pathStart = url.find_first_of("/?#", scheme + 3);
  if (pathStart == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, pathStart));
  // The separators stay, so the URL keeps its shape.
  std::string_view rest = url.substr(pathStart);
  for (size_t i = 0; i < rest.size();) {
    size_t start = i;
    uint32_t c = decodeUtf8(rest, i);
    if (c < 0x80 && std::string_view("/?#&=.").find(static_cast<char>(c)) != std::string_view::npos)
      out += rest.substr(start, i - start);
    else
      appendUtf8(out, standIn(c));
  }
  return out;
}

}  // namespace capture
