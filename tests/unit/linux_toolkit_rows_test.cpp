// The linux backend's per-toolkit rows (platform/linux/atspi/toolkit_rows.h): what
// each toolkit writes, as measured on its Debian 12 package, and what the
// native side must get from it.
#include "atspi/toolkit_rows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace lnx::rows;

namespace {

// Native menu modifier masks.
constexpr int64_t kCmd = 0, kCmdShift = 1, kNone = 8, kOpt = 10, kCtrl = 12, kCmdOpt = 2;

struct ShortcutCase {
  const char* written;
  std::optional<std::string> cmdChar;  // nullopt: no shortcut at all
  int64_t modifiers;
  std::optional<int64_t> virtualKey;
};

TEST(LinuxToolkitRows, ShortcutSyntaxesOfEveryToolkit) {
  const ShortcutCase cases[] = {
      // GTK 3 Action key bindings: mnemonic; mnemonic path; accelerator.
      {"n;<Alt>f:n;<Primary>n", "N", kCmd, std::nullopt},
      {"s;<Alt>f:s;<Primary><Shift>s", "S", kCmdShift, std::nullopt},
      {"p;<Alt>e:p;<Control>comma", ",", kCmd, std::nullopt},
      {"r;<Alt>v:r;F5", "", kNone, 96},
      {"k;;<Super>k", "K", kCtrl, std::nullopt},
      {"x;;<Meta>x", "X", kOpt, std::nullopt},  // GTK's Meta mask is Alt on X keymaps
      {"n;<Alt>f:n;", std::nullopt, 0, std::nullopt},  // a mnemonic and no accelerator
      {"h;;<Hyper>h", std::nullopt, 0, std::nullopt},  // a modifier the native side cannot show
      // LibreOffice's bridge: GTK's angle form with literal keys.
      {"<Control><Shift>s", "S", kCmdShift, std::nullopt},
      {"<Control>+", "+", kCmd, std::nullopt},
      {"<Control>\t", "", kCmd, 48},
      {"<Control> ", " ", kCmd, std::nullopt},
      // Qt (Action key binding): portable text.
      {"Ctrl+N", "N", kCmd, std::nullopt},
      {"Ctrl+Shift+S", "S", kCmdShift, std::nullopt},
      {"Ctrl+,", ",", kCmd, std::nullopt},
      {"Ctrl++", "+", kCmd, std::nullopt},
      {"Meta+K", "K", kCtrl, std::nullopt},  // Qt's Meta is the Super key
      {"Alt+Left", "", kOpt, 123},
      {"F2", "", kNone, 120},
      {"Del", "", kNone, 117},
      {"Ctrl+PgDown", "", kCmd, 121},
      // GTK 4 accelerator labels (the item's label child).
      {"Shift+Ctrl+S", "S", kCmdShift, std::nullopt},
      {"Ctrl+Page Up", "", kCmd, 116},
      {"Super+K", "K", kCtrl, std::nullopt},
      // Chromium: aria-keyshortcuts; Electron accelerators.
      {"Control+Shift+S", "S", kCmdShift, std::nullopt},
      {"Meta+ArrowLeft", "", kCtrl, 123},
      {"Alt+Control+Delete", "", kCmdOpt, 117},
      {"CmdOrCtrl+Q", "Q", kCmd, std::nullopt},
      {"CommandOrControl+Plus", "+", kCmd, std::nullopt},
      // Nothing to decode.
      {"", std::nullopt, 0, std::nullopt},
      {"<VoidSymbol>", std::nullopt, 0, std::nullopt},
      {"n", std::nullopt, 0, std::nullopt},  // a letter alone is a mnemonic
      {"Ctrl+", std::nullopt, 0, std::nullopt},
      {"Hyper+K", std::nullopt, 0, std::nullopt},
      {"Ctrl+Unknownkey", std::nullopt, 0, std::nullopt},
  };
  for (const ShortcutCase& c : cases) {
    SCOPED_TRACE(c.written);
    auto s = shortcutFromText(c.written);
    ASSERT_EQ(s.has_value(), c.cmdChar.has_value());
    if (!s) continue;
    EXPECT_EQ(s->cmdChar, *c.cmdChar);
    EXPECT_EQ(s->modifiers, c.modifiers);
    EXPECT_EQ(s->virtualKey, c.virtualKey);
    EXPECT_EQ(s->glyph.has_value(), c.virtualKey.has_value());
  }
}

TEST(LinuxToolkitRows, QtMnemonicsAreNotShortcuts) {
  // Qt writes the mnemonic where an item has no shortcut (measured: "Word
  // Wrap" gives "Alt+W", "As PDF" "Alt+P"); a real Alt shortcut stays.
  EXPECT_FALSE(menuItemShortcut(Toolkit::qt, "Alt+W", "Word Wrap"));
  EXPECT_FALSE(menuItemShortcut(Toolkit::qt, "Alt+p", "As PDF"));
  ASSERT_TRUE(menuItemShortcut(Toolkit::qt, "Alt+Left", "Back"));
  ASSERT_TRUE(menuItemShortcut(Toolkit::qt, "Alt+Z", "Word Wrap"));
  ASSERT_TRUE(menuItemShortcut(Toolkit::qt, "Ctrl+W", "Word Wrap"));
  // Other toolkits' Alt+letter is their shortcut.
  auto gtk = menuItemShortcut(Toolkit::gtk3, "w;;<Alt>w", "Word Wrap");
  ASSERT_TRUE(gtk);
  EXPECT_EQ(gtk->modifiers, kOpt);
}

TEST(LinuxToolkitRows, TitlesWithoutLayoutPadding) {
  const std::pair<const char*, const char*> cases[] = {
      {"Save      ", "Save"},
      {"Save As…\t", "Save As…"},
      {"Open\xC2\xA0\xC2\xA0", "Open"},           // no-break spaces
      {"Open \xE2\x80\x87", "Open"},              // a figure space
      {"Save\tCtrl+S", "Save"},                   // Qt's shortcut after a tab
      {"  Indented", "  Indented"},               // leading space is the title's own
      {"Word  Wrap", "Word  Wrap"},
      {"", ""},
      {"   ", ""},
  };
  for (auto [name, title] : cases) EXPECT_EQ(menuTitle(name), title) << name;
}

TEST(LinuxToolkitRows, DocumentUrlAttributeNames) {
  using Attrs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(documentUrl(Attrs{{"DocURL", "http://a/"}, {"MimeType", "text/html"}}), "http://a/");  // Firefox
  EXPECT_EQ(documentUrl(Attrs{{"Title", "T"}, {"URI", "http://b/"}}), "http://b/");             // Chromium
  EXPECT_EQ(documentUrl(Attrs{{"URI", "http://b/"}, {"DocURL", "http://a/"}}), "http://a/");
  EXPECT_EQ(documentUrl(Attrs{{"DocURL", ""}, {"URI", "http://b/"}}), "http://b/");
  EXPECT_FALSE(documentUrl(Attrs{{"Title", "T"}, {"URL", "x"}}));
  EXPECT_FALSE(documentUrl(Attrs{}));
}

TEST(LinuxToolkitRows, PlaceholderAttributeNames) {
  using Attrs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(placeholderText(Attrs{{"placeholder-text", "Search"}}), "Search");  // GTK
  EXPECT_EQ(placeholderText(Attrs{{"tag", "input"}, {"placeholder", "Search notes"}}), "Search notes");  // Chromium
  EXPECT_FALSE(placeholderText(Attrs{{"tag", "input"}}));
}

TEST(LinuxToolkitRows, EmbeddedObjectsByOffset) {
  // Chromium's paragraph (measured): its children are the text run, the
  // link and the run after it; the hyperlink sits at offset 28.
  const std::string para = "Main first paragraph with a \xEF\xBF\xBC inside it.";
  EXPECT_EQ(spellOutEmbedded(para, {{28, "help link"}}), "Main first paragraph with a help link inside it.");
  // Offsets count code points: a character outside the BMP before the link.
  const std::string emoji = "\xF0\x9F\x98\x80 \xEF\xBF\xBC!";
  EXPECT_EQ(spellOutEmbedded(emoji, {{2, "x"}}), "\xF0\x9F\x98\x80 x!");
  // A character no hyperlink claims is dropped, never shown as U+FFFC.
  EXPECT_EQ(spellOutEmbedded("a\xEF\xBF\xBC" "b\xEF\xBF\xBC", {{3, "L"}}), "abL");
}

TEST(LinuxToolkitRows, TextOffsetUnits) {
  // "a😀b": 3 code points, 4 UTF-16 units; Firefox pads: "a😀\uFEFFb".
  const std::string plain = "a\xF0\x9F\x98\x80" "b";
  const std::string padded = "a\xF0\x9F\x98\x80\xEF\xBB\xBF" "b";
  struct Case {
    const std::string* text;
    OffsetUnit unit;
    int64_t offset, utf16;
  } cases[] = {
      {&plain, OffsetUnit::codePoints, 2, 3}, {&plain, OffsetUnit::codePoints, 3, 4},
      {&padded, OffsetUnit::padded, 3, 3},    {&padded, OffsetUnit::padded, 4, 4},
      {&plain, OffsetUnit::utf16, 3, 3},      {&plain, OffsetUnit::utf16, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(utf16OfOffset(*c.text, c.offset, c.unit), c.utf16);
    EXPECT_EQ(offsetOfUtf16(*c.text, c.utf16, c.unit), c.offset);
  }
  // Qt's offsets are UTF-16 units already: clamped to the text, never past it.
  EXPECT_EQ(utf16OfOffset(plain, 9, OffsetUnit::utf16), 4);
  EXPECT_EQ(offsetOfUtf16(plain, -1, OffsetUnit::utf16), 0);
  EXPECT_EQ(visibleText(padded, OffsetUnit::padded), plain);
  EXPECT_EQ(visibleText(padded, OffsetUnit::codePoints), padded);  // only a padded toolkit's U+FEFF is padding
  // The Qt case: "hello wörld" with the selection at UTF-16 17..22
  // of a text with two characters outside the BMP before it.
  const std::string qt = "\xF0\x9F\x98\x80\xF0\x9F\x98\x80 12345678 hello w\xC3\xB6rld";
  EXPECT_EQ(offsetOfUtf16(qt, 17, OffsetUnit::utf16), 17);
  EXPECT_EQ(offsetOfUtf16(qt, 17, OffsetUnit::codePoints), 15);
}

// A field tells its unit by its character count; the row is only a hint.
// LibreOffice reports itself as GTK and counts UTF-16 units.
TEST(LinuxToolkitRows, OffsetUnitMeasuredFromTheField) {
  const std::string plain = "a\xF0\x9F\x98\x80" "b";                   // 3 code points, 4 UTF-16 units
  const std::string padded = "a\xF0\x9F\x98\x80\xEF\xBB\xBF" "b";     // Firefox's, 4 code points
  const std::string bmp = "w\xC3\xB6rld";                                 // 5 and 5
  struct Case {
    const std::string* text;
    int64_t count;
    OffsetUnit hint;
    std::optional<OffsetUnit> unit;
  } cases[] = {
      {&bmp, 5, OffsetUnit::utf16, OffsetUnit::utf16},  // nothing tells: the hint
      {&bmp, 5, OffsetUnit::codePoints, OffsetUnit::codePoints},
      {&plain, 4, OffsetUnit::codePoints, OffsetUnit::utf16},  // the row says code points: the field wins
      {&plain, 3, OffsetUnit::utf16, OffsetUnit::codePoints},
      {&plain, 3, OffsetUnit::codePoints, OffsetUnit::codePoints},
      {&padded, 4, OffsetUnit::padded, OffsetUnit::padded},
      {&plain, 7, OffsetUnit::codePoints, std::nullopt},  // a count that fits nothing: no unit, no write
      {&bmp, 6, OffsetUnit::codePoints, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.text + " " + std::to_string(c.count));
    EXPECT_EQ(measuredUnit(*c.text, c.count, c.hint), c.unit);
  }
  EXPECT_FALSE(beyondBmp(bmp));
  EXPECT_TRUE(beyondBmp(plain));
  // InsertText's length: bytes for ATK toolkits, UTF-16 units for Qt (which
  // replaces its whole text when the length is past the text's end).
  EXPECT_EQ(insertLengthOf("m\xC3\xB6nde \xF0\x9F\x8D\xB5", InsertLength::utf16Units), 8);
  EXPECT_EQ(insertLengthOf("m\xC3\xB6nde \xF0\x9F\x8D\xB5", InsertLength::utf8Bytes), 11);
  EXPECT_EQ(rowOf(toolkitOf("Qt", "6.4.2")).insertLength, InsertLength::utf16Units);
  EXPECT_EQ(rowOf(toolkitOf("GTK", "3.24.38")).insertLength, InsertLength::utf8Bytes);
  // Firefox answers EditableText calls with success and changes nothing.
  EXPECT_FALSE(rowOf(toolkitOf("Gecko", "")).editableTextLands);
  EXPECT_TRUE(rowOf(toolkitOf("LibreOffice", "")).editableTextLands);
}

TEST(LinuxToolkitRows, ChromiumSelectionsConvertedTwice) {
  // What Chromium 156 answered (GetNSelections, GetSelection(0), CaretOffset)
  // for selections the page made in its fields, in code points.
  const std::string entry = "hello \xF0\x9F\x98\x80 world";  // 13 code points, 14 UTF-16 units
  const std::string view = "cafe\xCC\x81 \xF0\x9F\x98\x80 text\nsecond line \xF0\x9F\x90\xB1 here";
  struct Case {
    const std::string* text;
    SelectionReply answer;
    std::optional<TextRange> selection;  // nullopt: the answer cannot tell
  } cases[] = {
      {&entry, {1, 2, 5, 5}, TextRange{2, 5}},     // before the emoji: as it is
      {&entry, {1, 0, 12, 13}, TextRange{0, 13}},  // all
      {&entry, {1, 7, 12, 13}, TextRange{8, 13}},  // "world"
      {&entry, {1, 7, 12, 8}, TextRange{8, 13}},   // the same, made backwards with Shift+Left
      {&entry, {1, 6, 12, 6}, TextRange{6, 13}},   // backwards from before the emoji
      {&entry, {1, 6, 7, 8}, TextRange{6, 8}},     // the emoji and the space
      {&entry, {1, 0, 0, 13}, TextRange{7, 13}},   // " world": 0..0, and only 7 fails
      {&entry, {1, 0, 0, 7}, std::nullopt},        // the emoji: the caret's own offset fails
      {&entry, {0, 0, 0, 3}, TextRange{3, 3}},     // the caret alone
      {&view, {1, 7, 16, 17}, TextRange{8, 17}},
      {&view, {1, 0, 29, 31}, TextRange{0, 31}},
      {&view, {1, 26, 29, 31}, TextRange{28, 31}},
      {&view, {1, 0, 0, 31}, std::nullopt},  // 27..31 or 7..31: both fail
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.answer.start << ".." << c.answer.end << " caret " << c.answer.caret);
    EXPECT_EQ(selectionOf(*c.text, c.answer, SelectionAnswer::twiceConverted), c.selection);
    if (c.selection) {
      // What a selection call would make Chromium answer, read back the same.
      SelectionReply back = replyFor(*c.text, *c.selection, SelectionAnswer::twiceConverted);
      EXPECT_EQ(selectionOf(*c.text, back, SelectionAnswer::twiceConverted), c.selection);
    }
  }
  SelectionReply emoji = replyFor(entry, {6, 7}, SelectionAnswer::twiceConverted);
  EXPECT_EQ(emoji.count, 1);
  EXPECT_EQ(emoji.start + emoji.end, 0);
  EXPECT_EQ(emoji.caret, 7);
  // A Chromium that converts once: the caret stands at an end only as
  // answered, or the decoded end would lie past the text.
  EXPECT_EQ(selectionOf(entry, {1, 0, 8, 8}, SelectionAnswer::twiceConverted), (TextRange{0, 8}));
  EXPECT_EQ(selectionOf(entry, {1, 8, 13, 13}, SelectionAnswer::twiceConverted), (TextRange{8, 13}));
  // Every other toolkit's answer stands as it is, ends in order.
  EXPECT_EQ(selectionOf(entry, {1, 12, 7, 7}, SelectionAnswer::asIs), (TextRange{7, 12}));
  EXPECT_EQ(selectionOf(entry, {0, 0, 0, -1}, SelectionAnswer::asIs), (TextRange{-1, -1}));
  EXPECT_EQ(rowOf(Toolkit::chromium).selection, SelectionAnswer::twiceConverted);
  EXPECT_EQ(rowOf(Toolkit::gtk3).selection, SelectionAnswer::asIs);
}

TEST(LinuxToolkitRows, ToolkitsAndTheirRows) {
  EXPECT_EQ(toolkitOf("GTK", "3.24.38"), Toolkit::gtk3);
  EXPECT_EQ(toolkitOf("GTK", "4.8.3"), Toolkit::gtk4);
  EXPECT_EQ(toolkitOf("Qt", "5.15.8"), Toolkit::qt);
  EXPECT_EQ(toolkitOf("Gecko", "115.0"), Toolkit::gecko);
  EXPECT_EQ(toolkitOf("Chromium", "1.0"), Toolkit::chromium);
  EXPECT_EQ(toolkitOf("", ""), Toolkit::other);
  EXPECT_EQ(rowOf(Toolkit::qt).offsets, OffsetUnit::utf16);
  EXPECT_EQ(rowOf(Toolkit::gecko).offsets, OffsetUnit::padded);
  EXPECT_EQ(rowOf(Toolkit::gtk4).coordinates, Coordinates::windowRelative);
  EXPECT_EQ(rowOf(Toolkit::gtk4).shortcuts, ShortcutSource::accelLabel);
  EXPECT_EQ(rowOf(Toolkit::chromium).shortcuts, ShortcutSource::keyshortcutsAttr);
  EXPECT_EQ(rowOf(Toolkit::qt).shortcuts, ShortcutSource::keyBindingCall);  // GetActions gives the mnemonic
  EXPECT_FALSE(rowOf(Toolkit::qt).collection);
  EXPECT_FALSE(rowOf(Toolkit::gtk4).collection);
  EXPECT_FALSE(rowOf(Toolkit::gtk4).wholeTextByMinusOne);
  EXPECT_TRUE(rowOf(Toolkit::chromium).textRunChildren);
  // Every row can press something, and Qt's capitalised names are its own.
  for (Toolkit t : {Toolkit::gtk3, Toolkit::gtk4, Toolkit::qt, Toolkit::gecko, Toolkit::chromium,
                    Toolkit::libreoffice, Toolkit::other})
    EXPECT_NE(rowOf(t).pressActions[0], nullptr);
  EXPECT_STREQ(rowOf(Toolkit::qt).pressActions[0], "Press");
}

TEST(LinuxToolkitRows, MenuRolesOfEachShape) {
  struct Case {
    uint32_t role, parent;
    bool menuChild;
    MenuPart part;
    bool ownItems;
  } cases[] = {
      {lnx::kMenu, lnx::kMenuBar, false, MenuPart::menuBarItem, true},        // GTK 3 File
      {lnx::kMenu, lnx::kMenu, false, MenuPart::submenuItem, true},           // GTK 3 Export
      {lnx::kMenuItem, lnx::kMenu, false, MenuPart::item, false},             // GTK 3 New
      {lnx::kMenuItem, lnx::kMenuBar, true, MenuPart::menuBarItem, false},    // Qt and GTK 4 File
      {lnx::kPopupMenu, lnx::kMenuItem, false, MenuPart::itemList, false},    // Qt's menu
      {lnx::kMenuItem, lnx::kPopupMenu, true, MenuPart::submenuItem, false},  // Qt Export
      {lnx::kMenu, lnx::kMenuItem, false, MenuPart::itemList, false},         // GTK 4 popover
      {lnx::kMenu, lnx::kComboBox, false, MenuPart::itemList, false},
      {lnx::kCheckMenuItem, lnx::kMenu, false, MenuPart::item, false},
      {lnx::kSeparator, lnx::kPopupMenu, false, MenuPart::separator, false},
      {lnx::kSeparator, lnx::kFrame, false, MenuPart::none, false},
      {lnx::kFrame, lnx::kInvalid, false, MenuPart::none, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.role) + " in " + std::to_string(c.parent));
    EXPECT_EQ(menuPart(c.role, c.parent, c.menuChild), c.part);
    EXPECT_EQ(holdsOwnItems(c.role, c.parent), c.ownItems);
  }
  EXPECT_STREQ(nativeMenuRole(MenuPart::menuBarItem), "AXMenuBarItem");
  EXPECT_STREQ(nativeMenuRole(MenuPart::itemList), "AXMenu");
  EXPECT_STREQ(nativeMenuRole(MenuPart::separator), "AXMenuItem");
  EXPECT_EQ(nativeMenuRole(MenuPart::none), nullptr);
}

TEST(LinuxToolkitRows, MenuObjectsWithoutChildren) {
  // A menu bar read live asks no child list of these: GTK 3 (and
  // LibreOffice's GTK 3 plug-in) opens a submenu from a menu, never an item.
  struct Case {
    Toolkit toolkit;
    uint32_t role;
    bool childless;
  } cases[] = {
      {Toolkit::gtk3, lnx::kMenuItem, true},        {Toolkit::gtk3, lnx::kCheckMenuItem, true},
      {Toolkit::gtk3, lnx::kRadioMenuItem, true},   {Toolkit::gtk3, lnx::kSeparator, true},
      {Toolkit::gtk3, lnx::kMenu, false},           {Toolkit::gtk3, lnx::kMenuBar, false},
      {Toolkit::libreoffice, lnx::kMenuItem, true}, {Toolkit::libreoffice, lnx::kMenu, false},
      // Items that open a submenu: Qt's holds its popup menu, GTK 4's its
      // labels and popover, a page's its text.
      {Toolkit::qt, lnx::kMenuItem, false},         {Toolkit::gtk4, lnx::kMenuItem, false},
      {Toolkit::chromium, lnx::kMenuItem, false},   {Toolkit::gecko, lnx::kMenuItem, false},
      {Toolkit::other, lnx::kMenuItem, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(rowOf(c.toolkit).name) + " role " + std::to_string(c.role));
    EXPECT_EQ(childlessInMenu(c.toolkit, c.role), c.childless);
  }
}

TEST(LinuxToolkitRows, ChildrenByVisibleAndShowing) {
  // Qt's closed menus: items neither VISIBLE nor SHOWING, listed all the same.
  EXPECT_TRUE(listedAsChild(Toolkit::qt, lnx::kMenuItem, false, false, true));
  EXPECT_FALSE(listedAsChild(Toolkit::gtk3, lnx::kMenuItem, false, false, true));
  EXPECT_TRUE(listedAsChild(Toolkit::gtk3, lnx::kMenuItem, true, false, true));
  // Firefox's preloaded New Tab page and its hidden menu bar: VISIBLE, not SHOWING.
  EXPECT_FALSE(listedAsChild(Toolkit::gecko, lnx::kDocumentWeb, true, false, false));
  EXPECT_FALSE(listedAsChild(Toolkit::gecko, lnx::kMenuBar, true, false, false));
  EXPECT_TRUE(listedAsChild(Toolkit::gecko, lnx::kDocumentWeb, true, true, false));
  EXPECT_FALSE(listedAsChild(Toolkit::chromium, lnx::kDocumentWeb, true, false, false));
  // Elsewhere VISIBLE is enough (a scrolled-away widget is still a child).
  EXPECT_TRUE(listedAsChild(Toolkit::gtk3, lnx::kDocumentWeb, true, false, false));
  EXPECT_TRUE(listedAsChild(Toolkit::gecko, lnx::kFrame, true, false, false));
  EXPECT_FALSE(listedAsChild(Toolkit::chromium, lnx::kFrame, false, false, false));
}

TEST(LinuxToolkitRows, GeometryAndApplications) {
  // GTK 4 answers window-relative extents (measured: Search at 88,22 in a window at 480,0).
  Rect r = toScreen({88, 22, 60, 30}, 480, 100, Coordinates::windowRelative);
  EXPECT_EQ(r.x, 568);
  EXPECT_EQ(r.y, 122);
  EXPECT_EQ(toScreen({88, 22, 60, 30}, 480, 100, Coordinates::screen).x, 88);
  // The topmost window holding the point wins; edges are half-open.
  std::vector<Rect> stack = {{0, 0, 800, 600}, {100, 100, 200, 200}, {700, 500, 300, 300}};
  EXPECT_EQ(topmostWindowAt(stack, 150, 150), 1u);
  EXPECT_EQ(topmostWindowAt(stack, 750, 550), 2u);
  EXPECT_EQ(topmostWindowAt(stack, 50, 50), 0u);
  EXPECT_EQ(topmostWindowAt(stack, 300, 300), 0u);
  EXPECT_FALSE(topmostWindowAt(stack, 1000, 900));
  // An empty application registered first does not hide the real one.
  EXPECT_EQ(pickApplication({{0, false}, {2, true}}), 1u);
  EXPECT_EQ(pickApplication({{0, false}, {3, false}}), 1u);
  EXPECT_EQ(pickApplication({{1, true}, {2, true}}), 0u);
  EXPECT_EQ(pickApplication({{0, false}}), 0u);
  EXPECT_FALSE(pickApplication({}));
}

}  // namespace

// The focused element among the objects that say FOCUSED, in the search's
// order, as each application marks them (measured, and the edges fixture).
TEST(LinuxToolkitRows, KeyboardFocusHoldsTheText) {
  using lnx::kDocumentText;
  using lnx::kEntry;
  using lnx::kFiller;
  using lnx::kPageTab;
  using lnx::kParagraph;
  using lnx::kPushButton;
  using lnx::kTable;
  using lnx::kTerminal;
  using lnx::kText;
  struct Case {
    const char* what;
    std::vector<FocusCandidate> found;
    std::optional<size_t> want;
  };
  const Case cases[] = {
      {"none", {}, std::nullopt},
      {"a focused button alone", {{kPushButton, false, false}}, 0},
      {"Calc: the editable sheet, then the cell's paragraph",
       {{kTable, true, false}, {kParagraph, true, true}}, 1},
      {"Calc: the paragraph met first", {{kParagraph, true, true}, {kTable, true, false}}, 0},
      {"Writer: the document view, then the paragraph", {{kDocumentText, false, false}, {kParagraph, true, true}}, 1},
      {"Qt: the current tab, the viewport, the text view",
       {{kPageTab, false, false}, {kFiller, false, false}, {kText, true, true}}, 2},
      {"Qt: a read-only text view beside its viewport", {{kText, false, true}, {kFiller, false, false}}, 0},
      {"boxes that say FOCUSED and EDITABLE beside and around the entry",
       {{kFiller, true, false}, {kFiller, true, false}, {kEntry, true, true}}, 2},
      {"a terminal beside a focused container", {{kFiller, false, false}, {kTerminal, false, true}}, 1},
      {"two editable containers: the deeper", {{kFiller, true, false}, {kFiller, true, false}}, 1},
      {"an editable container before a plain one", {{kFiller, true, false}, {kFiller, false, false}}, 0},
      {"a text inside a text: the deeper", {{kText, true, true}, {kEntry, true, true}}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(keyboardFocus(c.found), c.want) << c.what;
}
