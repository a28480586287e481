#include "dynamic.h"

#include <unicode/regex.h>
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

}  // namespace

bool matches(CompiledPattern& pattern, std::string_view text) { return matches(pattern, utf16(text)); }

std::optional<DynamicScope> dynamicScope(std::string_view menuTitle, bool isTop) {
  icu::UnicodeString title = utf16(menuTitle);
  if (isTop)
    for (CompiledRule& r : compiledRules)
      if (r.rule->appliesTo == "top" && matches(r.compiled, title)) return r.rule->scope;
  for (CompiledRule& r : compiledRules)
    if (r.rule->appliesTo == "any" && matches(r.compiled, title)) return r.rule->scope;
  return std::nullopt;
}

bool looksLikeUserContent(std::string_view title) {
  if (!mayHoldUserContent(title)) return false;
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
