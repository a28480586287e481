// The answer line of the request/response programs: escaping, JSON text
// builders and the result envelope. Values handed to obj() are JSON text
// already; keys are fixed ASCII names and are written as given.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// barlister escapes more (C1 controls, DEL and the BMP private-use area);
// the other programs use the basic form.
enum class EscapeForm { basic, extended };

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Invalid UTF-8 in the input is written as U+FFFD, so the output is always
// valid UTF-8.
std::string jsonEscape(std::string_view text, EscapeForm form = EscapeForm::basic);
void appendJsonEscaped(std::string& out, std::string_view text, EscapeForm form);

// Appends ,"key":"<escaped text>" (basic form) to a line built by hand.
void appendStringPair(std::string& line, std::string_view key, std::string_view text);

std::string str(const std::optional<std::string>& text, EscapeForm form = EscapeForm::basic);
std::string obj(const Pairs& pairs);
std::string arr(const std::vector<std::string>& texts, EscapeForm form = EscapeForm::basic);
std::string jsonBool(bool value);

// Writes obj(pairs) and a line feed to standard output.
void emit(const Pairs& pairs);

// Reason form (barlister, strokecaster): {"ok":false,"reason":code,...extra}, exit 0.
[[noreturn]] void failReason(std::string_view code, const Pairs& extra = {},
                             EscapeForm form = EscapeForm::basic);
// Error form (fieldwright, pagereader): {"ok":false,"error":code}, exit 1.
[[noreturn]] void failError(std::string_view code);

// Writes the whole text to standard output in one write(2) where possible,
// bypassing any stream buffer (the monitors' lines must reach the host at once).
void writeStdoutNow(std::string_view text);
