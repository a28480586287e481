// What differs between the toolkits behind AT-SPI2, as tables with one row
// per difference: roles of menus, which children a closed menu has, the
// shortcut syntaxes, text offset units, coordinates, document URL attribute
// names, embedded objects, layout padding in titles, and SHOWING as well as
// VISIBLE. Plain values only (role numbers and strings as they travel on the
// bus), so the rows are tested without a desktop; docs/linux.md has them as
// tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "atspi/roles.h"
#include "rect.h"

namespace lnx::rows {

// ---- toolkits

enum class Toolkit : uint8_t { gtk3, gtk4, qt, gecko, chromium, libreoffice, other };

// How a toolkit counts text offsets: code points (GTK), UTF-16 units (Qt),
// or code points with U+FEFF after each character outside the BMP, which
// makes them equal UTF-16 units of the visible text (Firefox).
enum class OffsetUnit : uint8_t { codePoints, utf16, padded };
// Component extents in screen coordinates, or relative to the window (GTK 4
// answers window-relative extents whatever it is asked for).
enum class Coordinates : uint8_t { screen, windowRelative };
// Where a menu item's shortcut is written.
enum class ShortcutSource : uint8_t {
  keyBinding,       // the Action key binding, as GetActions lists it (GTK 3, LibreOffice)
  keyBindingCall,   // the key binding GetKeyBinding answers (Qt: GetActions gives the mnemonic)
  accelLabel,       // a label child of the item holding the accelerator label (GTK 4)
  keyshortcutsAttr, // the `keyshortcuts` object attribute, aria-keyshortcuts (Chromium)
};
// What a menu that is not open has as children.
enum class ClosedMenu : uint8_t {
  itemsVisible,  // its items, VISIBLE but not SHOWING (GTK 3)
  itemsHidden,   // its items, neither VISIBLE nor SHOWING (Qt)
  none,          // nothing: the items are made when the menu opens (GTK 4, Firefox, web menus)
};
// How Text.GetSelection answers. Chromium converts its UTF-16 selection
// offsets to code points twice (the caret only once): an offset past a
// character outside the BMP comes out too small, and one whose second
// conversion lands inside a surrogate pair makes the whole answer 0..0.
enum class SelectionAnswer : uint8_t { asIs, twiceConverted };
// What EditableText.InsertText's length counts. ATK-based toolkits (GTK,
// LibreOffice's GTK plug-in) take UTF-8 bytes; Qt cuts or pads the text to
// that many UTF-16 units, and Qt 6 replaces the field's whole text when the
// length is past the text's end, so the length must be exact.
enum class InsertLength : uint8_t { utf8Bytes, utf16Units };
// How Component.GetAccessibleAtPoint answers.
enum class HitTest : uint8_t {
  atPoint,     // the element at the point, wherever it is
  listedOnly,  // only among elements a client has listed (GTK 4): where the window answers nothing, the
               // point is taken down by the children's extents
};

struct ToolkitRow {
  Toolkit toolkit;
  const char* name;  // as docs/linux.md names it
  OffsetUnit offsets;
  Coordinates coordinates;
  ShortcutSource shortcuts;
  ClosedMenu closedMenus;
  bool collection;             // answers org.a11y.atspi.Collection (else: plain child calls)
  bool textRunChildren;        // lists text runs as children: U+FFFC goes through the hyperlink at its offset
  bool wholeTextByMinusOne;    // Text.GetText(0, -1) gives the whole text (GTK 4 entries answer "")
  bool qtMnemonics;            // an item without a shortcut reports its mnemonic ("Alt+F")
  bool leafMenuItems;          // menu items and separators have no children (GTK 3: an opener is a menu)
  SelectionAnswer selection;   // how Text.GetSelection answers
  const char* const* pressActions;  // action names that press, preferred first; null-terminated
  InsertLength insertLength;        // what InsertText's length counts
  bool editableTextLands;           // EditableText calls change the text (Firefox answers success, changes nothing)
  bool keepsHiddenTwins;            // keeps hidden documents and menu bars VISIBLE: SHOWING tells them apart
  bool plugsOtherProcesses;  // a childless filler may be a socket for another process's tree, reached through
                             // ChildCount and GetChildAtIndex (GTK 3's AtkSocket: WebKitGTK's page)
  bool pageUnderTab;         // a page tab's child is its page, and the tab list answers no element over the
                             // page (GTK's notebook): the page is found by the showing tab's page's extents
  HitTest hitTest;           // how GetAccessibleAtPoint answers
};

// The toolkit of an application from Application.ToolkitName and
// ToolkitVersion ("GTK" "3.24.38", "GTK" "4.8.3", "Qt" "5.15.8", "Gecko",
// "Chromium", "LibreOffice"...).
Toolkit toolkitOf(std::string_view name, std::string_view version);
const ToolkitRow& rowOf(Toolkit toolkit);

// ---- roles of menus

// The part of a menu an element plays. AT-SPI2 toolkits build menus in two
// shapes: GTK 3 makes the "menu" element both the opener and the holder of
// the items; Qt and GTK 4 make a "menu item" the opener and give it one
// child ("popup menu" in Qt, "menu" in GTK 4) that holds the items.
enum class MenuPart : uint8_t {
  none,
  menuBarItem,  // a menu bar's entry: AXMenuBarItem
  submenuItem,  // an item that opens a submenu: AXMenuItem
  item,         // AXMenuItem
  itemList,     // the holder of a menu's items: AXMenu
  separator,    // AXMenuItem with an empty title
};
// `hasMenuChild`: one of the element's children has the role menu or popup menu.
MenuPart menuPart(uint32_t role, uint32_t parentRole, bool hasMenuChild);
// True when the element holds its own items (GTK 3's menu): the native tree
// needs a menu element of the backend's own between it and its items.
bool holdsOwnItems(uint32_t role, uint32_t parentRole);
const char* nativeMenuRole(MenuPart part);
// Whether a menu object of this role has no children in the toolkit's tree
// (GTK 3: items and separators; an item that opens a submenu is a menu), so
// a menu bar read live asks no child list of it.
bool childlessInMenu(Toolkit toolkit, uint32_t role);

// Whether an element is a child in the native tree. Elements must be
// VISIBLE; items of a closed Qt menu are listed without it (the native side
// lists closed menus' items too); web documents and menu bars must also be
// SHOWING where the toolkit keeps hidden ones (Firefox's preloaded New Tab
// page and its hidden menu bar, Chromium's hidden views).
bool listedAsChild(Toolkit toolkit, uint32_t role, bool visible, bool showing, bool inClosedMenu);

// ---- the focused element

// An object that says FOCUSED, as the rule below sees it.
struct FocusCandidate {
  uint32_t role = 0;
  bool editable = false;  // EDITABLE
  bool text = false;      // has the Text interface
};
// Toolkits mark more than the keyboard focus FOCUSED (LibreOffice its
// document or sheet beside the paragraph with the caret, Qt the current tab
// and a text view's viewport). Of the FOCUSED objects under the active
// window, in the search's order (a descendant after its ancestor), the
// index of the one with the keyboard focus that holds the text: one that
// holds text (a text role, or EDITABLE with the Text interface) before an
// EDITABLE one before any other; among equals the last, the deepest.
// Nothing when there is none. The same for every toolkit.
std::optional<size_t> keyboardFocus(const std::vector<FocusCandidate>& found);

// ---- shortcuts

struct NativeShortcut {
  std::string cmdChar;                // "N", "," or empty for named keys
  int64_t modifiers = 0;              // the native menu modifier mask
  std::optional<int64_t> virtualKey;  // for named keys
  std::optional<int64_t> glyph;       // for named keys
};

// A shortcut written in one of the toolkits' syntaxes:
// - GTK accelerator names, after the mnemonic fields of an Action key
//   binding: "n;<Alt>f:n;<Primary>n", "<Control><Shift>s", "F5", also
//   LibreOffice's bridge's literal keys ("<Control>+", "<Control>\t");
// - the "+" forms: Qt ("Ctrl+Shift+S", "Meta+K", "Alt+Left", "Ctrl+,"),
//   GTK 4 accelerator labels ("Shift+Ctrl+S"), aria-keyshortcuts as Chromium
//   exposes them ("Control+Shift+S", "Meta+ArrowLeft") and Electron
//   ("CmdOrCtrl+S").
// Modifiers follow the backend's convention (Control is Command, Super and
// Meta are Control, Alt is Option). Nothing for a modifier the native side
// cannot show, a key it has no name for, or an empty binding.
std::optional<NativeShortcut> shortcutFromText(std::string_view text);
// The shortcut of a menu item titled `title` from what its toolkit wrote
// (`written`: the key binding, the accelerator label or the attribute, by
// the row's ShortcutSource). Qt reports the mnemonic ("Alt+W" for "Word
// Wrap") where an item has no shortcut: Alt and one letter of the title is
// taken as that, not as a shortcut.
std::optional<NativeShortcut> menuItemShortcut(Toolkit toolkit, std::string_view written, std::string_view title);

// ---- titles

// A menu item's title as the user reads it: trailing layout padding
// (spaces, tabs, no-break and figure spaces) removed, and Qt's
// "Title\tCtrl+S" cut at the tab. The same on dump, press and find-shortcut.
std::string menuTitle(std::string_view accessibleName);

// ---- documents and text

// The page URL among a Document interface's attributes: Firefox names it
// DocURL, Chromium URI.
std::optional<std::string> documentUrl(const std::vector<std::pair<std::string, std::string>>& attributes);

// A text field's placeholder among its object attributes: GTK names it
// placeholder-text, Chromium placeholder.
std::optional<std::string> placeholderText(const std::vector<std::pair<std::string, std::string>>& attributes);

// A hyperlink of a text: where its embedded-object character sits and the
// text it stands for.
struct EmbeddedLink {
  int64_t start = 0;  // offset of its U+FFFC, in the text's own unit
  std::string text;
};
// The text with each U+FFFC replaced by the text of the hyperlink at its
// offset (offsets in code points of `text`); one that no hyperlink claims
// is dropped. Chromium also lists plain text runs as children, so counting
// children would pick the wrong one.
std::string spellOutEmbedded(const std::string& text, const std::vector<EmbeddedLink>& links);

// Offsets between the toolkit's unit and UTF-16 units of the visible text
// (the padding removed), clamped to the text.
std::string visibleText(const std::string& text, OffsetUnit unit);
int64_t utf16OfOffset(const std::string& text, int64_t offset, OffsetUnit unit);
int64_t offsetOfUtf16(const std::string& text, int64_t units, OffsetUnit unit);

// The unit a field counts its offsets in, told by the field itself: its
// character count against the code points and the UTF-16 units of its text
// (the two differ exactly when the text holds characters outside the BMP,
// which is exactly when the unit matters). `hint`, the toolkit's row, where
// the text cannot tell them apart or where it agrees; nothing where the
// count fits no unit (a field that changed between the two answers, or one
// that counts in a way nothing here knows), and a write must not go on.
std::optional<OffsetUnit> measuredUnit(const std::string& text, int64_t characterCount, OffsetUnit hint);
// Whether a text's code points and UTF-16 units differ.
bool beyondBmp(const std::string& text);
// InsertText's length argument for `text`.
int64_t insertLengthOf(const std::string& text, InsertLength how);

// A text's selection as the toolkit answers it: the count of selections,
// the first one (as answered: either order) and the caret (the selection's
// moving end; -1 where there is none).
struct SelectionReply {
  int32_t count = 0;
  int64_t start = 0, end = 0;
  int64_t caret = 0;
  bool operator==(const SelectionReply&) const = default;
};
struct TextRange {
  int64_t start = 0, end = 0;  // code points of the text, start <= end
  bool operator==(const TextRange&) const = default;
};
// The selection of `text` (the caret as an empty range when there is none),
// or nothing when the answer cannot tell it. Converted twice (Chromium), an
// answer is decoded; where it came out as 0..0, its fixed end is the caret
// and the other end is told only when exactly one offset could have made
// the answer fail. An answer that holds the caret only as it stands (a
// toolkit that no longer converts twice) is taken as it stands.
std::optional<TextRange> selectionOf(const std::string& text, const SelectionReply& reply, SelectionAnswer how);
// What the toolkit answers for the selection `range` of `text` made by a
// selection call (the caret at its end).
SelectionReply replyFor(const std::string& text, TextRange range, SelectionAnswer how);

// ---- geometry

// Rect and the topmost window at a point: rect.h.
// An element's extents in screen coordinates, from what its toolkit answered
// and the screen position of its window's top-left corner.
Rect toScreen(Rect answered, int64_t windowX, int64_t windowY, Coordinates coordinates);

// ---- applications

// A registry entry with the process id asked for.
struct AppCandidate {
  int64_t children = 0;      // its child count
  bool showingFrame = false; // it has a SHOWING frame, dialog or window
};
// Which of several registry entries of one process is its application: the
// first with a SHOWING window, else the first with children, else the
// first. A process can register an empty application before its real one.
std::optional<size_t> pickApplication(const std::vector<AppCandidate>& entries);

}  // namespace lnx::rows
