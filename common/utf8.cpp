/*
 * Converts between UTF-8 and UTF-16 and measures text in both. decodeUtf8 is the one decoder:
 * validation, sanitizing, UTF-16 lengths, conversion and offsets all step through it. They
 * therefore agree on where an invalid sequence ends and count it as one U+FFFD, which is one
 * UTF-16 unit. A change to its stepping shifts all of them together.
 */
#include "utf8.h"

bool isAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Needs i < s.size(), and moves i forward by at least one byte, so loops over it end. A U+FFFD
// really present in the text returns the same code point as an error; only `valid` tells them
// apart.
uint32_t decodeUtf8(std::string_view s, size_t& i, bool* valid) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) {
    ++i;
    if (valid) *valid = true;
    return c;
  }
  int need;
  uint32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    cp = c & 0x0F;
    // A lower second byte would be an overlong form: E0 80 80 would spell U+0000 in three bytes.
    // The F0 bound does the same for four bytes, and the F4 bound stops at U+10FFFF.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    ++i;
    if (valid) *valid = false;
    return 0xFFFD;
  }
  size_t k = i + 1;
  for (int n = 0; n < need; ++n, ++k) {
    unsigned char b = k < s.size() ? byte(k) : 0;
    unsigned char blo = n == 0 ? lo : 0x80, bhi = n == 0 ? hi : 0xBF;
    if (k >= s.size() || b < blo || b > bhi) {
      // For E2 82 41, i stops at 41: the first two bytes give one U+FFFD and the "A" is decoded
      // next.
      i = k;  // the maximal subpart so far is one replacement
      if (valid) *valid = false;
      return 0xFFFD;
    }
    // E2 82 AC builds up as 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  i = k;
  if (valid) *valid = true;
  return cp;
}

// cp must not be a surrogate: it would be encoded as three bytes that decodeUtf8 rejects.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    bool valid = true;
    decodeUtf8(text, i, &valid);
    if (!valid) return false;
  }
  return true;
}

std::string sanitizeUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  std::string out;
  // Only a starting size: a single bad byte grows to the three bytes of U+FFFD.
  out.reserve(text.size() + 8);
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    bool valid = true;
    uint32_t cp = decodeUtf8(text, i, &valid);
    if (valid)
      out.append(text.substr(start, i - start));
    else
      appendUtf8(out, cp);
  }
  return out;
}

size_t utf16Length(std::string_view text) {
  size_t n = 0, i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      ++n;
      continue;
    }
    uint32_t cp = decodeUtf8(text, i);
    n += cp >= 0x10000 ? 2 : 1;
  }
  return n;
}

std::u16string toUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    uint32_t cp = decodeUtf8(text, i);
    if (cp >= 0x10000) {
      // U+1F600 becomes 0xF600, whose upper bits give D83D and whose low ten bits give DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string fromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // A surrogate without its partner becomes U+FFFD, and the unit after it is handled on its
      // own.
      appendUtf8(out, 0xFFFD);
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

// Never cuts inside a surrogate pair. For "a", U+1F600, "b", 2 units give byte 1, 3 units give
// byte 5, and 9 units give the end, 6.
size_t utf8OffsetOfUtf16(std::string_view text, int64_t units) {
  if (units <= 0) return 0;
  int64_t n = 0;
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    uint32_t cp = decodeUtf8(text, i);
    int64_t w = cp >= 0x10000 ? 2 : 1;
    if (n + w > units) return start;
    n += w;
    if (n == units) return i;
  }
  return text.size();
}
