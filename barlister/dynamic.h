// Dynamic menus and user content: which menu items list the user's own things
// (open windows and tabs, recent documents, history, bookmarks, profiles,
// chats...) and so must be listed without their text.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
class RegexMatcher;
class UnicodeString;
U_NAMESPACE_END

namespace barlister {

enum class DynamicScope { wholeSubtree, afterFirstSeparator, afterLastSeparator };

// Texts are UTF-16 literals: patterns compile from them without conversion.
struct DynamicRule {
  std::u16string_view pattern;
  std::string_view appliesTo;  // "top" or "any"
  DynamicScope scope;
  std::u16string_view note;    // documentation only
};

// A pattern compiled once at start (case-insensitive), with the matcher that
// every search reuses.
struct CompiledPattern {
  std::unique_ptr<icu::RegexPattern> pattern;
  std::unique_ptr<icu::RegexMatcher> matcher;
  CompiledPattern();
  CompiledPattern(CompiledPattern&&) noexcept;
  CompiledPattern& operator=(CompiledPattern&&) noexcept;
  ~CompiledPattern();
};

struct CompiledRule {
  const DynamicRule* rule;
  CompiledPattern compiled;
};

// Constant tables, in read-only data: nothing to build at run time.
extern const std::array<DynamicRule, 4> dynamicRules;
extern const std::u16string_view contentPatternTexts[6];

// Built by compilePatterns(), on first use.
extern std::vector<CompiledRule> compiledRules;
extern std::vector<CompiledPattern> contentPatterns;
void compilePatterns();

CompiledPattern compilePattern(std::u16string_view pattern);
// A match anywhere in the text. A pattern that did not compile matches
// nothing; a search the engine gives up on (step or stack limit) counts as a
// match.
bool matches(CompiledPattern& pattern, const icu::UnicodeString& text);
bool matches(CompiledPattern& pattern, std::string_view text);

// The first rule whose pattern the title matches (top-level rules first for
// a top-level menu).
std::optional<DynamicScope> dynamicScope(std::string_view menuTitle, bool isTop);
// The same, always through the compiled patterns (dynamicScope matches the
// rules' literals itself on titles the engine's step limit cannot touch).
std::optional<DynamicScope> dynamicScopeByPatterns(std::string_view menuTitle, bool isTop);
bool looksLikeUserContent(std::string_view title);
// The item at `position` among the children read from its menu; separator
// positions ascending.
bool isDynamicItem(std::optional<DynamicScope> scope, size_t position,
                   const std::vector<size_t>& separators, std::string_view title);

}  // namespace barlister
