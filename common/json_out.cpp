#include "json_out.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "utf8.h"

namespace {

const char kHex[] = "0123456789abcdef";

void appendUEscape(std::string& out, uint32_t scalar) {
  out += "\\u";
  out += kHex[(scalar >> 12) & 0xF];
  out += kHex[(scalar >> 8) & 0xF];
  out += kHex[(scalar >> 4) & 0xF];
  out += kHex[scalar & 0xF];
}

bool needsExtendedEscape(uint32_t scalar) {
  return (scalar >= 0x7F && scalar <= 0x9F) || (scalar >= 0xE000 && scalar <= 0xF8FF);
}

}  // namespace

void appendJsonEscaped(std::string& out, std::string_view text, EscapeForm form) {
  size_t i = 0;
  while (i < text.size()) {
    // A run of printable ASCII needing no escape goes out in one append
    // (page texts run to megabytes).
    size_t run = i;
    while (run < text.size()) {
      unsigned char r = static_cast<unsigned char>(text[run]);
      if (r < 0x20 || r >= 0x7F || r == '"' || r == '\\') break;
      ++run;
    }
    if (run > i) {
      out.append(text.data() + i, run - i);
      i = run;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
          if (c < 0x20 || (c == 0x7F && form == EscapeForm::extended)) {
            appendUEscape(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    size_t start = i;
    bool valid = true;
    uint32_t scalar = decodeUtf8(text, i, &valid);  // advances i
    if (form == EscapeForm::extended && needsExtendedEscape(scalar)) {
      appendUEscape(out, scalar);
    } else if (!valid) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(text.substr(start, i - start));
    }
  }
}

std::string jsonEscape(std::string_view text, EscapeForm form) {
  std::string out;
  out.reserve(text.size() + 8);
  appendJsonEscaped(out, text, form);
  return out;
}

void appendStringPair(std::string& line, std::string_view key, std::string_view text) {
  line += ",\"";
  line += key;
  line += "\":\"";
  appendJsonEscaped(line, text, EscapeForm::basic);
  line += '"';
}

std::string str(const std::optional<std::string>& text, EscapeForm form) {
  if (!text) return "null";
  std::string out = "\"";
  appendJsonEscaped(out, *text, form);
  out += '"';
  return out;
}

std::string obj(const Pairs& pairs) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : pairs) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += key;
    out += "\":";
    out += value;
  }
  out += '}';
  return out;
}

std::string arr(const std::vector<std::string>& texts, EscapeForm form) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ',';
    out += str(texts[i], form);
  }
  out += ']';
  return out;
}

std::string jsonBool(bool value) { return value ? "true" : "false"; }

void emit(const Pairs& pairs) {
  std::string line = obj(pairs);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

void failReason(std::string_view code, const Pairs& extra, EscapeForm form) {
  Pairs pairs{{"ok", "false"}, {"reason", str(std::string(code), form)}};
  pairs.insert(pairs.end(), extra.begin(), extra.end());
  emit(pairs);
  std::exit(0);
}

void failError(std::string_view code) {
  emit({{"ok", "false"}, {"error", str(std::string(code))}});
  std::exit(1);
}

void writeStdoutNow(std::string_view text) {
  std::fflush(stdout);
  while (!text.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a closed pipe is not reported
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}
