#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include "dynamic.h"

namespace {

using barlister::DynamicScope;
using Scope = std::optional<DynamicScope>;

class Dynamic : public testing::Test {
 protected:
  static void SetUpTestSuite() { barlister::compilePatterns(); }
};

TEST_F(Dynamic, EveryPatternCompiles) {
  ASSERT_EQ(barlister::compiledRules.size(), 4u);
  ASSERT_EQ(barlister::contentPatterns.size(), 6u);
  for (const auto& r : barlister::compiledRules) EXPECT_TRUE(r.compiled.pattern);
  for (const auto& p : barlister::contentPatterns) EXPECT_TRUE(p.pattern);
}

TEST_F(Dynamic, ScopeOfMenuTitles) {
  struct Row {
    std::string title;
    bool isTop;
    Scope want;
  };
  const Scope first = DynamicScope::afterFirstSeparator, last = DynamicScope::afterLastSeparator,
              whole = DynamicScope::wholeSubtree, none = std::nullopt;
  const std::vector<Row> rows = {
      // Tabs: anchored words, or 标签页 anywhere; top level only.
      {"Tab", true, first},
      {"TABS", true, first},
      {"标签页", true, first},
      {"浏览器标签页", true, first},
      {"My Tabs", true, none},
      {"Tabsy", true, none},
      {"Tabs", false, none},
      // Identity, conversation and space menus; top level only.
      {"个人资料", true, whole},
      {"用户", true, whole},
      {"Profile", true, whole},
      {"profiles", true, whole},
      {"People", true, whole},
      {"Chat", true, whole},
      {"Chats", true, whole},
      {"对话", true, whole},
      {"聊天记录", true, whole},
      {"Conversation", true, whole},
      {"Conversations", true, whole},
      {"Space", true, whole},
      {"Spaces", true, whole},
      {"工作空间", true, whole},
      {"Peoples", true, none},
      {"Spaceship", true, none},
      {"People", false, none},
      {"用户", false, none},
      // Window: the exact title, any case; top level only.
      {"Window", true, last},
      {"window", true, last},
      {"WINDOW", true, last},
      {"窗口", true, last},
      {"Windows", true, none},
      {"窗口列表", true, none},
      {"Window", false, none},
      // Recent, history, bookmarks, favorites: anywhere in the title, any level.
      {"Open Recent", false, whole},
      {"recent items", true, whole},
      {"最近使用", false, whole},
      {"History", true, whole},
      {"历史记录", false, whole},
      {"Bookmarks", false, whole},
      {"书签", true, whole},
      {"收藏夹", false, whole},
      {"Favorites", true, whole},
      {"Recent Tabs", true, whole},  // Tabs is anchored, so rule 4 decides
      // The top rules are tried first, in table order.
      {"历史标签页", true, first},
      {"历史标签页", false, whole},
      {"Edit", true, none},
      {"Favourites", false, none},
      {"", true, none},
  };
  for (const Row& r : rows)
    EXPECT_EQ(barlister::dynamicScope(r.title, r.isTop), r.want) << r.title << " top=" << r.isTop;
}

// The menu rules are matched without the regex engine on titles of normal
// length: the answer must be the patterns' own, for titles at the edges of
// case folding (long s, Kelvin sign, ligatures and sharp s that fold to two
// letters, dotted and dotless i), of the anchors (a line terminator or CR LF
// after the word, two of them, one before it) and of the literals (a word
// inside another, split by a combining mark, broken UTF-8), and for long
// titles, which go to the engine.
TEST_F(Dynamic, RuleLiteralsAgreeWithThePatterns) {
  std::vector<std::string> titles = {
      "Tab", "TAB", "tabs", "Tab\u017F", "\u017Fpaces", "Spaces\n", "Spaces\r\n", "Spaces\r", "Spaces\n\n",
      "Spaces\u2028", "Spaces\u0085", "Spaces\u000B", "Spaces\u000C", "Spaces\r\n\r\n", "\nSpaces",
      "Spaces ", " Spaces", "Chat\u0301", "Cha\u0301t", "Window\n", "窗口\r\n", "窗口\u2029", "WINDOW\u00A0",
      "\uFB00avorites", "\uFB01les", "Pro\uFB01le", "Pro\uFB01les", "Favorite\u017F", "FAVORITES", "Favorıtes",
      "FAVORİTES", "Hıstory", "HİSTORY", "Bookmar\u212A", "BOOKMAR\u212A", "Re\u0301cent", "recentness",
      "Conversation\u00DF", "Peopl\u0065\u0301", "标签页", "浏览器标签页\n", "标签", "个人资料设置", "用 户",
      "最近", "最\n近", "聊天记录", "Tabs?", "Tabs$", "^Tabs", "\xFF\xFETabs", "Tabs\xC3", "Hist\xE2\x80ory",
      "Hi\u00ADstory", "Re\u200Bcent", "Profile\u0000", "", "\n", "\r\n",
  };
  for (const char* word : {"tab", "spaces", "window", "history", "favorites"}) {
    titles.push_back(std::string(2000, 'x') + word);  // past the literal matching's length: the engine
    titles.push_back(std::string(999, ' ') + word);
  }
  for (const std::string& t : titles)
    for (bool top : {true, false})
      EXPECT_EQ(barlister::dynamicScope(t, top), barlister::dynamicScopeByPatterns(t, top))
          << "\"" << t << "\" top=" << top;
}

const std::vector<std::pair<std::string, bool>> kContentRows = {
    {"Reply to “Lunch”", true},
    {"”", true},
    {"「草稿」", true},
    {"『书』", true},
    {"Say \"hi\"", true},
    {"~/Documents/Plans/", true},
    {"/Users/ana/", true},
    {"Open ~/x/", true},
    {"a/b/", false},  // a path needs the start or white space before its slash
    {"Input/Output", false},
    {"Budget.PDF", true},
    {"notes.md", true},
    {"photo.jpeg", true},
    {"photo.jpg", true},
    {"clip.mp4", true},
    {"Deck.pptx", true},
    {"Sheet.xls", true},
    {"notes.mdx", false},  // no word boundary after the extension
    {"Version 2.0", false},
    {"ana@example.com", true},
    {"Mail ana.b@mail.example.org now", true},
    {"a@b.c", false},
    {"@home", false},
    {"Ana’s Mac", true},
    {"Bo's", true},
    {"Bo'S list", true},
    {"It's", true},
    {"Bo'sy", false},
    {"Bo’", false},
    {"https://example.org", true},
    {"see http://x", true},
    {"WWW.example", true},
    {"www", false},
    {"Keyboard", false},
    {"Page Setup…", false},
    {"Open Recent", false},
    {"Select All", false},
    {"Emoji & Symbols", false},
    {"", false},
};

TEST_F(Dynamic, UserContentInTitles) {
  for (const auto& [title, want] : kContentRows)
    EXPECT_EQ(barlister::looksLikeUserContent(title), want) << title;
}

// The quick refusal of titles without a candidate character must agree with
// the full search, for ASCII, other scripts and broken UTF-8 alike.
TEST_F(Dynamic, QuickRefusalAgreesWithTheSearch) {
  std::vector<std::string> titles;
  for (const auto& row : kContentRows) titles.push_back(row.first);
  for (const char* t : {"Copy", "Paste and Match Style", "Zoom In", "Quit Scribe", "Show Tab Bar",
                        "Save As...", "A.B", "x@y.zz", "'s", "\"", "path/", " /a/", "key.key", "0",
                        "Open…", "Emoji & Symbols", "Café", "中文", "Ana‘s", "Ana’", "「x", "x」", "『", "』",
                        "\xf0\xe2\x80\x9c", "\xe2\x80", "\xe3\x80\x8b", "\xe2\x80\x98s"})
    titles.push_back(t);
  titles.push_back(std::string(3000, 'a'));  // long titles: the search must not give up on them
  titles.push_back(std::string(3000, 'a') + ".");
  for (const std::string& title : titles) {
    bool any = false;
    for (auto& p : barlister::contentPatterns) any = any || barlister::matches(p, title);
    EXPECT_EQ(barlister::looksLikeUserContent(title), any) << title;
  }
}

TEST_F(Dynamic, ItemClassification) {
  struct Row {
    Scope scope;
    size_t position;
    std::vector<size_t> separators;
    std::string title;
    bool want;
  };
  const Scope first = DynamicScope::afterFirstSeparator, last = DynamicScope::afterLastSeparator,
              whole = DynamicScope::wholeSubtree;
  const std::vector<Row> rows = {
      {whole, 0, {}, "New", true},
      {first, 0, {1, 3}, "New", false},
      {first, 2, {1, 3}, "Tab", true},
      {first, 4, {1, 3}, "Tab", true},
      {first, 2, {}, "Tab", false},
      {last, 2, {1, 3}, "Zoom", false},
      {last, 4, {1, 3}, "Doc", true},
      {last, 4, {}, "Doc", false},
      {last, 0, {1}, "Doc.pdf", true},  // content patterns still apply before the separator
      {std::nullopt, 3, {1}, "Keyboard", false},
      {std::nullopt, 3, {1}, "Ana’s Mac", true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(barlister::isDynamicItem(r.scope, r.position, r.separators, r.title), r.want)
        << r.title << " at " << r.position;
}

TEST_F(Dynamic, SearchesAreUnicodeAware) {
  // \s is Unicode white space; case folding is Unicode's (the Kelvin sign
  // folds to k, the long s to s).
  EXPECT_TRUE(barlister::looksLikeUserContent("Open\u3000/x/"));
  EXPECT_TRUE(barlister::looksLikeUserContent("Deck.\u212Aey"));
  EXPECT_EQ(barlister::dynamicScope("\u017Fpaces", true), DynamicScope::wholeSubtree);
}

TEST_F(Dynamic, LongTitlesEndInBoundedTime) {
  // A long run of address characters must neither stall the search nor run
  // into the engine's step limit (which would count as user content).
  std::string run(200000, 'a');
  EXPECT_FALSE(barlister::looksLikeUserContent(run));  // no candidate character at all
  EXPECT_FALSE(barlister::looksLikeUserContent(std::string(3000, 'a') + "."));
  EXPECT_FALSE(barlister::looksLikeUserContent(std::string(3000, 'a') + "@"));  // no domain
  EXPECT_TRUE(barlister::looksLikeUserContent(std::string(3000, 'a') + "@example.com"));
  EXPECT_FALSE(barlister::looksLikeUserContent(std::string(20000, ' ') + "x@"));
}

}  // namespace
