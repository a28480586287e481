// Each of barlister's ten patterns (four dynamic-menu rules, six user-content
// patterns) on non-ASCII titles: case-insensitive matching, \s and \b with
// non-ASCII characters, literals outside ASCII. A pattern that fails to
// compile with the linked ICU data would match nothing and fail here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dynamic.h"

namespace {

class UnicodePatterns : public testing::Test {
 protected:
  static void SetUpTestSuite() { barlister::compilePatterns(); }
};

struct Row {
  std::string title;
  bool match;
};

void check(barlister::CompiledPattern& p, const std::vector<Row>& rows, const char* which) {
  ASSERT_TRUE(p.matcher) << which << " did not compile";
  for (const auto& r : rows) EXPECT_EQ(barlister::matches(p, r.title), r.match) << which << ": " << r.title;
}

TEST_F(UnicodePatterns, DynamicMenuRules) {
  auto& rules = barlister::compiledRules;
  ASSERT_EQ(rules.size(), 4u);
  check(rules[0].compiled, {{"浏览器标签页", true}, {"TABS", true}, {"Tabs\u00A0", false}, {"Tabé", false}},
        "tabs");
  check(rules[1].compiled,
        {{"切换用户…", true}, {"工作空间", true}, {"PEOPLE", true}, {"Péople", false}, {"用", false}},
        "identity");
  check(rules[2].compiled, {{"窗口", true}, {"WINDOW", true}, {"窗口 ", false}, {"Fenêtre", false}},
        "window");
  check(rules[3].compiled,
        {{"最近使用的文件", true}, {"Verlauf (HISTORY)", true}, {"收藏夹", true}, {"Récent", false}},
        "recent");
}

TEST_F(UnicodePatterns, UserContentPatterns) {
  auto& p = barlister::contentPatterns;
  ASSERT_EQ(p.size(), 6u);
  check(p[0], {{"打开「季度报告」", true}, {"“Entwurf”", true}, {"『書名』", true}, {"«Bericht»", false}},
        "quotes");
  check(p[1],
        {{"Öffnen ~/Dokumente/Bücher/", true},
         {"打开\u3000/用户/文档/", true},  // ideographic space counts as space
         {"Ja/Nein/Vielleicht", false},
         {"Größe/Breite/", false}},
        "path");
  check(p[2],
        {{"Résumé.pdf", true},
         {"ÜBERSICHT.XLSX", true},
         {"Bericht.pdfé", false},  // é is a word character: no word boundary
         {"Bericht.pdf2", false}},
        "file name");
  check(p[3], {{"An jürgen.müller@beispiel.de senden", true}, {"Gruß @ Café", false}, {"ü@ü.üü", false}},
        "address");
  check(p[4], {{"Zoë’s Notizen", true}, {"JOSÉ'S", true}, {"Zoë’sé", false}, {"l’été", false}},
        "possessive");
  check(p[5], {{"Öffne HTTPS://über.de", true}, {"Ｗｗｗ．例子", false}, {"wwwé", false}},
        "web address");
}

}  // namespace
