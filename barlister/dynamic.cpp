#include "dynamic.h"

#include <cstring>
#include <functional>

#include <unicode/regex.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/unistr.h>

#include "text.h"

namespace barlister {

const std::array<DynamicRule, 4> dynamicRules = {{
    {u"标签页|^Tabs?$", "top", DynamicScope::afterFirstSeparator, u"浏览器顶层 标签页"},
    {u"个人资料|用户|^Profiles?$|^People$|^Chats?$|对话|聊天记录|^Conversations?$|^Spaces?$|空间", "top",
     DynamicScope::wholeSubtree, u"整菜单是身份 / 对话 / 空间名"},
    {u"^(窗口|Window)$", "top", DynamicScope::afterLastSeparator, u"窗口菜单末尾的窗口列表"},
    {u"最近|Recent|历史|History|书签|Bookmark|收藏|Favorites", "any", DynamicScope::wholeSubtree,
     u"打开最近使用 / 历史记录 / 书签 / 收藏夹 子菜单"},
}};

const std::u16string_view contentPatternTexts[6] = {
    u"[“”「」『』\"]",
    u"(^|\\s)~?/[^\\s]*/",
    u"\\.(docx?|pptx?|xlsx?|pdf|key|pages|numbers|txt|md|rtf|csv|png|jpe?g|mov|mp4)\\b",
    u"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}",
    u"['’]s\\b",
    u"https?://|www\\.",
};

namespace {
// What a matcher holds between searches, so that it never refers to a title
// that is gone. Defined before the patterns, so it outlives them.
const icu::UnicodeString kNoText;
}  // namespace

std::vector<CompiledRule> compiledRules;
std::vector<CompiledPattern> contentPatterns;

CompiledPattern::CompiledPattern() = default;
CompiledPattern::CompiledPattern(CompiledPattern&&) noexcept = default;
CompiledPattern& CompiledPattern::operator=(CompiledPattern&&) noexcept = default;
CompiledPattern::~CompiledPattern() = default;

namespace {

// Engine steps a single search may take (roughly milliseconds): titles are
// short, but one pattern backtracks quadratically on a long run of address
// characters, and a walk must not stall on one title.
constexpr int32_t kSearchStepLimit = 20;

}  // namespace

CompiledPattern compilePattern(std::u16string_view text) {
  CompiledPattern out;
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  // Read-only alias of the literal: no copy.
  icu::UnicodeString source(false, text.data(), static_cast<int32_t>(text.size()));
  std::unique_ptr<icu::RegexPattern> pattern(
      icu::RegexPattern::compile(source, UREGEX_CASE_INSENSITIVE, parseError, status));
  if (U_FAILURE(status) || !pattern) return out;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
  if (U_FAILURE(status) || !matcher) return out;
  matcher->setTimeLimit(kSearchStepLimit, status);
  out.pattern = std::move(pattern);
  out.matcher = std::move(matcher);
  return out;
}

void compilePatterns() {
  compiledRules.clear();
  compiledRules.reserve(dynamicRules.size());
  for (const DynamicRule& rule : dynamicRules)
    compiledRules.push_back({&rule, compilePattern(rule.pattern)});
  contentPatterns.clear();
  contentPatterns.reserve(6);
  for (std::u16string_view text : contentPatternTexts) contentPatterns.push_back(compilePattern(text));
  // The address pattern's leading run only has to hold one character for a
  // match to exist; searched as written, every start position scans the whole
  // run again, and a title of a thousand letters runs into the step limit and
  // counts as user content. This form finds a match exactly when the written
  // one does, in time linear in the title.
  contentPatterns[3] = compilePattern(u"[A-Za-z0-9._%+-]@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}");
}

bool matches(CompiledPattern& pattern, const icu::UnicodeString& text) {
  if (!pattern.matcher) return false;
  UErrorCode status = U_ZERO_ERROR;
  pattern.matcher->reset(text);
  bool found = pattern.matcher->find(status);
  pattern.matcher->reset(kNoText);
  // A search the engine gave up on (step or stack limit) may have hidden a
  // match: the title is treated as matching, so private text stays hidden.
  if (U_FAILURE(status)) return true;
  return found;
}

namespace {

icu::UnicodeString utf16(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// Every content pattern needs one of a few characters that have no case
// variants: a quotation mark (" “ ” 「 」 『 』), an apostrophe (' ’), a
// slash, a dot or "@". A title without any of them cannot match, so most
// command titles ("Copy", "Open…") never reach the regex engine. Invalid
// UTF-8 only ever decodes to U+FFFD, so looking at the bytes is exact.
bool mayHoldUserContent(std::string_view title) {
  const size_t n = title.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(title[i]);
    if (c == '"' || c == '\'' || c == '/' || c == '.' || c == '@') return true;
    if ((c == 0xE2 || c == 0xE3) && i + 2 < n && static_cast<unsigned char>(title[i + 1]) == 0x80) {
      unsigned char last = static_cast<unsigned char>(title[i + 2]);
      if (c == 0xE2 && (last == 0x99 || last == 0x9C || last == 0x9D)) return true;  // ’ “ ”
      if (c == 0xE3 && last >= 0x8C && last <= 0x8F) return true;                    // 「 」 『 』
    }
  }
  return false;
}

// The patterns compile on first use: compiling the first ICU regex builds
// the engine's static Unicode sets, most of a short run's CPU time, and the
// menu rules usually need none (ruleMatches below).
void ensurePatterns() {
  if (compiledRules.empty()) compilePatterns();
}

// ---- the menu rules without the regex engine
//
// Every rule is an alternation of literals, each either anywhere in the
// title or the whole title (^...$). The engine, case-insensitive, compares a
// literal with the title's full case folding, starting and ending where a
// code point of the title starts or ends; "$" also matches before one line
// terminator (or CR LF) that ends the title. The same here, on titles short
// enough that the engine's step limit can never be reached (longer ones go
// to the engine, so its limit decides as before). The literals are written
// case-folded; tests check this table against the patterns.
struct LiteralRule {
  std::u16string_view anywhere[8];
  std::u16string_view whole[10];
};

const LiteralRule kLiteralRules[4] = {
    {{u"标签页"}, {u"tab", u"tabs"}},
    {{u"个人资料", u"用户", u"对话", u"聊天记录", u"空间"},
     {u"profile", u"profiles", u"people", u"chat", u"chats", u"conversation", u"conversations", u"space",
      u"spaces"}},
    {{}, {u"窗口", u"window"}},
    {{u"最近", u"recent", u"历史", u"history", u"书签", u"bookmark", u"收藏", u"favorites"}, {}},
};

constexpr int32_t kLiteralTitleUnits = 1000;

// A title folded code point by code point: the text, and at each offset of
// it whether a code point of the title starts there.
struct FoldedTitle {
  std::u16string text;
  std::vector<bool> boundary;  // text.size() + 1 entries
};

FoldedTitle fold(const icu::UnicodeString& title, int32_t length) {
  FoldedTitle out;
  out.text.reserve(static_cast<size_t>(length));
  const char16_t* units = title.getBuffer();
  for (int32_t i = 0; i < length;) {
    int32_t start = i;
    UChar32 c;
    U16_NEXT(units, i, length, c);
    (void)c;
    UChar folded[8];
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = u_strFoldCase(folded, 8, units + start, i - start, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status) || n > 8) {
      n = i - start;
      std::memcpy(folded, units + start, static_cast<size_t>(n) * sizeof(UChar));
    }
    out.boundary.resize(out.text.size() + 1, false);
    out.boundary[out.text.size()] = true;
    out.text.append(reinterpret_cast<const char16_t*>(folded), static_cast<size_t>(n));
  }
  out.boundary.resize(out.text.size() + 1, false);
  out.boundary[out.text.size()] = true;
  return out;
}

bool holdsLiteral(const FoldedTitle& t, std::u16string_view literal) {
  if (literal.empty() || literal.size() > t.text.size()) return false;
  for (size_t at = t.text.find(literal); at != std::u16string::npos; at = t.text.find(literal, at + 1))
    if (t.boundary[at] && t.boundary[at + literal.size()]) return true;
  return false;
}

bool isLineTerminator(UChar32 c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// The lengths (in UTF-16 units) at which "$" matches: the end, and before a
// line terminator or CR LF that ends the title.
std::vector<int32_t> endsOfLine(const icu::UnicodeString& title) {
  std::vector<int32_t> ends = {title.length()};
  int32_t n = title.length();
  if (n >= 2 && title.charAt(n - 2) == 0x0D && title.charAt(n - 1) == 0x0A) {
    ends.push_back(n - 2);
  } else if (n >= 1) {
    UChar32 last = title.char32At(n - 1);
    if (isLineTerminator(last)) ends.push_back(n - U16_LENGTH(last));
  }
  return ends;
}

bool ruleMatches(const LiteralRule& rule, const icu::UnicodeString& title) {
  FoldedTitle whole = fold(title, title.length());
  for (std::u16string_view lit : rule.anywhere)
    if (holdsLiteral(whole, lit)) return true;
  for (int32_t end : endsOfLine(title)) {
    FoldedTitle line = end == title.length() ? whole : fold(title, end);
    for (std::u16string_view lit : rule.whole)
      if (!lit.empty() && line.text == lit) return true;
  }
  return false;
}

std::optional<DynamicScope> scopeOf(bool isTop, const std::function<bool(size_t)>& ruleMatch) {
  if (isTop)
    for (size_t i = 0; i < dynamicRules.size(); ++i)
      if (dynamicRules[i].appliesTo == "top" && ruleMatch(i)) return dynamicRules[i].scope;
  for (size_t i = 0; i < dynamicRules.size(); ++i)
    if (dynamicRules[i].appliesTo == "any" && ruleMatch(i)) return dynamicRules[i].scope;
  return std::nullopt;
}

}  // namespace

bool matches(CompiledPattern& pattern, std::string_view text) { return matches(pattern, utf16(text)); }

std::optional<DynamicScope> dynamicScopeByPatterns(std::string_view menuTitle, bool isTop) {
  ensurePatterns();
  icu::UnicodeString title = utf16(menuTitle);
  return scopeOf(isTop, [&](size_t i) { return matches(compiledRules[i].compiled, title); });
}

std::optional<DynamicScope> dynamicScope(std::string_view menuTitle, bool isTop) {
  icu::UnicodeString title = utf16(menuTitle);
  if (title.length() > kLiteralTitleUnits) return dynamicScopeByPatterns(menuTitle, isTop);
  return scopeOf(isTop, [&](size_t i) { return ruleMatches(kLiteralRules[i], title); });
}

bool looksLikeUserContent(std::string_view title) {
  if (!mayHoldUserContent(title)) return false;
  ensurePatterns();
  icu::UnicodeString text = utf16(title);
  for (CompiledPattern& p : contentPatterns)
    if (matches(p, text)) return true;
  return false;
}

bool isDynamicItem(std::optional<DynamicScope> scope, size_t position,
                   const std::vector<size_t>& separators, std::string_view title) {
  if (scope == DynamicScope::wholeSubtree) return true;
  if (scope == DynamicScope::afterFirstSeparator && !separators.empty() &&
      separators.front() < position)
    return true;
  if (scope == DynamicScope::afterLastSeparator && !separators.empty() && separators.back() < position)
    return true;
  return looksLikeUserContent(title);
}

}  // namespace barlister
