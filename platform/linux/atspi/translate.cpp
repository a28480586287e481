// The translation of AT-SPI2 into the native vocabulary, in one place: roles,
// menu shortcuts (with the modifier convention) and text offsets. Each table
// reads against docs/linux.md.
#include <cctype>
#include <map>
#include <string_view>

#include "atspi/roles.h"
#include "atspi/translate.h"

namespace lnx {

namespace {

struct RoleRow {
  uint32_t atspi;
  RoleInfo native;
};

// Roles that translate one to one. The roles that depend on their context
// (menus, text, combo boxes, separators, landmarks) are decided in nativeRole.
const RoleRow kRoles[] = {
    {kPushButton, {"AXButton"}},
    {kToggleButton, {"AXCheckBox", "AXToggle"}},
    {kCheckBox, {"AXCheckBox"}},
    {kRadioButton, {"AXRadioButton"}},
    {kLink, {"AXLink"}},
    {kSlider, {"AXSlider"}},
    {kSpinButton, {"AXIncrementor"}},
    {kPageTab, {"AXTabButton"}},
    {kPageTabList, {"AXTabGroup"}},
    {kMenuBar, {"AXMenuBar"}},
    {kMenuItem, {"AXMenuItem"}},
    {kCheckMenuItem, {"AXMenuItem"}},
    {kRadioMenuItem, {"AXMenuItem"}},
    {kTearoffMenuItem, {"AXMenuItem"}},
    {kFrame, {"AXWindow", "AXStandardWindow"}},
    {kWindow, {"AXWindow"}},
    {kDialog, {"AXWindow", "AXDialog"}},
    {kAlert, {"AXWindow", "AXDialog"}},
    {kFileChooser, {"AXWindow", "AXDialog"}},
    {kApplication, {"AXApplication"}},
    {kDocumentWeb, {"AXWebArea"}},
    {kArticle, {"AXGroup", "AXDocumentArticle"}},
    {kLabel, {"AXStaticText"}},
    {kStatic, {"AXStaticText"}},
    {kParagraph, {"AXStaticText"}},
    {kHeading, {"AXStaticText"}},
    {kCaption, {"AXStaticText"}},
    {kListItem, {"AXStaticText"}},
    {kTableCell, {"AXStaticText"}},
    {kBlockQuote, {"AXStaticText"}},
    {kToolBar, {"AXToolbar"}},
    {kList, {"AXList"}},
    {kListBox, {"AXList"}},
    {kTable, {"AXTable"}},
    {kTreeTable, {"AXOutline"}},
    {kTree, {"AXOutline"}},
    {kScrollBar, {"AXScrollBar"}},
    {kScrollPane, {"AXScrollArea"}},
    {kImage, {"AXImage"}},
    {kProgressBar, {"AXProgressIndicator"}},
    {kUnknown, {"AXUnknown"}},
    {kInvalid, {"AXUnknown"}},
};

// Landmarks by their xml-roles attribute.
const std::map<std::string, const char*> kLandmarks = {
    {"main", "AXLandmarkMain"},
    {"navigation", "AXLandmarkNavigation"},
    {"banner", "AXLandmarkBanner"},
    {"contentinfo", "AXLandmarkContentInfo"},
    {"complementary", "AXLandmarkComplementary"},
    {"search", "AXLandmarkSearch"},
    {"region", "AXLandmarkRegion"},
    {"form", "AXLandmarkForm"},
};

}  // namespace

RoleInfo nativeRole(uint32_t role, uint32_t parentRole, const std::string& xmlRoles, bool editable,
                    bool multiLine) {
  switch (role) {
    case kMenu:
    case kPopupMenu:
    case kMenuItem:
    case kCheckMenuItem:
    case kRadioMenuItem:
    case kTearoffMenuItem:
      // GTK 3's menu is the item that opens it, its items move under a menu
      // element of their own (AXElementImpl::Kind::menu); Qt's and GTK 4's
      // opener is a menu item with a child holding the items; a pop-up
      // button's list is its menu (atspi/toolkit_rows.h, menuPart).
      return RoleInfo{rows::nativeMenuRole(rows::menuPart(role, parentRole, false))};
    case kSeparator:
      return rows::menuPart(role, parentRole, false) == rows::MenuPart::separator ? RoleInfo{"AXMenuItem"}
                                                                                : RoleInfo{"AXSplitter"};
    case kComboBox:
      return editable ? RoleInfo{"AXComboBox"} : RoleInfo{"AXPopUpButton"};
    case kEntry:
    case kText:
      return multiLine ? RoleInfo{"AXTextArea"} : RoleInfo{"AXTextField"};
    case kTerminal:
      // A terminal's screen (VTE's) is the text of a text area, as the
      // native terminal's is; not settable, since it takes no text writes.
      return RoleInfo{"AXTextArea"};
    case kParagraph:
      // An editable paragraph is a text area (LibreOffice's document text);
      // a page's paragraph is static text.
      return editable ? RoleInfo{"AXTextArea"} : RoleInfo{"AXStaticText"};
    case kPasswordText:
      return RoleInfo{"AXTextField", "AXSecureTextField"};
    case kLandmark: {
      auto it = kLandmarks.find(xmlRoles);
      return RoleInfo{"AXGroup", it == kLandmarks.end() ? nullptr : it->second};
    }
    default:
      break;
  }
  for (const RoleRow& r : kRoles)
    if (r.atspi == role) return r.native;
  return RoleInfo{"AXGroup"};
}

bool isControl(const RoleInfo& info) {
  // The native roles of controls: elements a user operates, whose frames
  // are worth asking for together with their siblings'.
  static const char* const kControls[] = {"AXButton",      "AXCheckBox",  "AXRadioButton", "AXComboBox",
                                          "AXPopUpButton", "AXLink",      "AXSlider",      "AXIncrementor",
                                          "AXTabButton",   "AXTextField", "AXTextArea",    "AXMenuItem",
                                          "AXMenuBarItem"};
  for (const char* c : kControls)
    if (std::string_view(info.role) == c) return true;
  return false;
}

bool isStaticTextRole(uint32_t role) {
  return nativeRole(role, kInvalid, "", false, false).role == std::string("AXStaticText");
}

std::optional<NativeShortcut> shortcutFromKeyBinding(const std::string& binding) {
  return rows::shortcutFromText(binding);
}

// Code-point toolkits never pad, so reading their text as padded only drops
// a U+FEFF right after a character outside the BMP: the padding where there
// is some, nothing a user typed there otherwise.
std::string visibleText(const std::string& text) { return rows::visibleText(text, rows::OffsetUnit::padded); }

int64_t utf16OfOffset(const std::string& text, int64_t offset, rows::OffsetUnit unit) {
  return rows::utf16OfOffset(text, offset, unit == rows::OffsetUnit::utf16 ? unit : rows::OffsetUnit::padded);
}

int64_t offsetOfUtf16(const std::string& text, int64_t units, rows::OffsetUnit unit) {
  return rows::offsetOfUtf16(text, units, unit == rows::OffsetUnit::utf16 ? unit : rows::OffsetUnit::padded);
}

}  // namespace lnx
