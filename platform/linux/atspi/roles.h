// AT-SPI2's roles, one enum for the whole backend (the numbers as
// Accessible.GetRole answers them), and the predicates over them that the
// snapshot, the toolkit rows and the translation share. Plain values only,
// so the toolkit rows are tested with them without a desktop.
#pragma once

#include <cstdint>

namespace lnx {

// The roles the backend names.
enum Role : uint32_t {
  kInvalid = 0,
  kAlert = 2,
  kCheckBox = 7,
  kCheckMenuItem = 8,
  kComboBox = 11,
  kDialog = 16,
  kFileChooser = 19,
  kFiller = 20,
  kFrame = 23,
  kImage = 27,
  kLabel = 29,
  kList = 31,
  kListItem = 32,
  kMenu = 33,
  kMenuBar = 34,
  kMenuItem = 35,
  kPageTab = 37,
  kPageTabList = 38,
  kPasswordText = 40,
  kProgressBar = 42,
  kPushButton = 43,
  kRadioButton = 44,
  kRadioMenuItem = 45,
  kScrollBar = 48,
  kScrollPane = 49,
  kSeparator = 50,
  kSlider = 51,
  kSpinButton = 52,
  kTable = 55,
  kTableCell = 56,
  kTearoffMenuItem = 59,
  kTerminal = 60,
  kText = 61,
  kToggleButton = 62,
  kToolBar = 63,
  kTree = 65,
  kTreeTable = 66,
  kUnknown = 67,
  kWindow = 69,
  kPopupMenu = 41,
  kParagraph = 73,
  kApplication = 75,
  kEntry = 79,
  kCaption = 81,
  kHeading = 83,
  kLink = 88,
  kDocumentFrame = 82,
  kDocumentText = 94,
  kDocumentWeb = 95,
  kListBox = 98,
  kBlockQuote = 105,
  kArticle = 109,
  kLandmark = 110,
  kStatic = 116,
};

// A menu's items: plain, check and radio items, and the tear-off item. A
// tear-off item translates to AXMenuItem (a native menu has no tear-off, and
// a menu item is what the user can choose), so it answers what every menu
// item does: a mark, a shortcut (none), its menu's children.
constexpr bool isMenuItemRole(uint32_t role) {
  return role == kMenuItem || role == kCheckMenuItem || role == kRadioMenuItem || role == kTearoffMenuItem;
}
// What holds a menu's items: GTK's menu, Qt's popup menu.
constexpr bool isMenuHolderRole(uint32_t role) { return role == kMenu || role == kPopupMenu; }
// Any part of a menu but its separators.
constexpr bool isMenuRole(uint32_t role) { return isMenuHolderRole(role) || isMenuItemRole(role); }
constexpr bool isWindowRole(uint32_t role) {
  return role == kFrame || role == kWindow || role == kDialog || role == kAlert || role == kFileChooser;
}
// A terminal's screen is text (VTE's), read as a text area.
constexpr bool isTextRole(uint32_t role) {
  return role == kEntry || role == kText || role == kPasswordText || role == kTerminal;
}
// Web documents, of every role toolkits give them.
constexpr bool isDocumentRole(uint32_t role) {
  return role == kDocumentWeb || role == kDocumentFrame || role == kDocumentText;
}
// Controls whose children are their presentation (a button's label, the
// text Chromium lists under a button): the native side answers the control.
constexpr bool isPresentationalRole(uint32_t role) {
  return role == kPushButton || role == kToggleButton || role == kCheckBox || role == kRadioButton ||
         isMenuItemRole(role);
}

}  // namespace lnx
