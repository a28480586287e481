// The translation of AT-SPI2 into the native vocabulary, in one place: roles,
// menu shortcuts (with the modifier convention) and text offsets. Each table
// reads against docs/linux.md.
#include <cctype>
#include <map>

#include "linux.h"

namespace lnx {

namespace {

struct RoleRow {
  AtspiRole atspi;
  RoleInfo native;
};

// Roles that translate one to one. The roles that depend on their context
// (menus, text, combo boxes, separators, landmarks) are decided in nativeRole.
const RoleRow kRoles[] = {
    {ATSPI_ROLE_PUSH_BUTTON, {"AXButton"}},
    {ATSPI_ROLE_TOGGLE_BUTTON, {"AXCheckBox", "AXToggle"}},
    {ATSPI_ROLE_CHECK_BOX, {"AXCheckBox"}},
    {ATSPI_ROLE_RADIO_BUTTON, {"AXRadioButton"}},
    {ATSPI_ROLE_LINK, {"AXLink"}},
    {ATSPI_ROLE_SLIDER, {"AXSlider"}},
    {ATSPI_ROLE_SPIN_BUTTON, {"AXIncrementor"}},
    {ATSPI_ROLE_PAGE_TAB, {"AXTabButton"}},
    {ATSPI_ROLE_PAGE_TAB_LIST, {"AXTabGroup"}},
    {ATSPI_ROLE_MENU_BAR, {"AXMenuBar"}},
    {ATSPI_ROLE_MENU_ITEM, {"AXMenuItem"}},
    {ATSPI_ROLE_CHECK_MENU_ITEM, {"AXMenuItem"}},
    {ATSPI_ROLE_RADIO_MENU_ITEM, {"AXMenuItem"}},
    {ATSPI_ROLE_TEAROFF_MENU_ITEM, {"AXMenuItem"}},
    {ATSPI_ROLE_FRAME, {"AXWindow", "AXStandardWindow"}},
    {ATSPI_ROLE_WINDOW, {"AXWindow"}},
    {ATSPI_ROLE_DIALOG, {"AXWindow", "AXDialog"}},
    {ATSPI_ROLE_ALERT, {"AXWindow", "AXDialog"}},
    {ATSPI_ROLE_FILE_CHOOSER, {"AXWindow", "AXDialog"}},
    {ATSPI_ROLE_APPLICATION, {"AXApplication"}},
    {ATSPI_ROLE_DOCUMENT_WEB, {"AXWebArea"}},
    {ATSPI_ROLE_ARTICLE, {"AXGroup", "AXDocumentArticle"}},
    {ATSPI_ROLE_LABEL, {"AXStaticText"}},
    {ATSPI_ROLE_STATIC, {"AXStaticText"}},
    {ATSPI_ROLE_PARAGRAPH, {"AXStaticText"}},
    {ATSPI_ROLE_HEADING, {"AXStaticText"}},
    {ATSPI_ROLE_CAPTION, {"AXStaticText"}},
    {ATSPI_ROLE_LIST_ITEM, {"AXStaticText"}},
    {ATSPI_ROLE_TABLE_CELL, {"AXStaticText"}},
    {ATSPI_ROLE_BLOCK_QUOTE, {"AXStaticText"}},
    {ATSPI_ROLE_TOOL_BAR, {"AXToolbar"}},
    {ATSPI_ROLE_LIST, {"AXList"}},
    {ATSPI_ROLE_LIST_BOX, {"AXList"}},
    {ATSPI_ROLE_TABLE, {"AXTable"}},
    {ATSPI_ROLE_TREE_TABLE, {"AXOutline"}},
    {ATSPI_ROLE_TREE, {"AXOutline"}},
    {ATSPI_ROLE_SCROLL_BAR, {"AXScrollBar"}},
    {ATSPI_ROLE_SCROLL_PANE, {"AXScrollArea"}},
    {ATSPI_ROLE_IMAGE, {"AXImage"}},
    {ATSPI_ROLE_PROGRESS_BAR, {"AXProgressIndicator"}},
    {ATSPI_ROLE_UNKNOWN, {"AXUnknown"}},
    {ATSPI_ROLE_INVALID, {"AXUnknown"}},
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

// Native menu modifier mask bits.
constexpr int64_t kNoCommand = 8, kControl = 4, kOption = 2, kShift = 1;

struct NamedKey {
  int64_t virtualKey;
  int64_t glyph;
};

// X keysym names (as GTK writes them in accelerators) of the keys that the
// native side names rather than types.
const std::map<std::string, NamedKey> kNamedKeys = {
    {"Return", {36, 4}},     {"KP_Enter", {76, 4}},    {"Tab", {48, 2}},
    {"ISO_Left_Tab", {48, 2}}, {"BackSpace", {51, 23}}, {"Delete", {117, 10}},
    {"KP_Delete", {117, 10}}, {"Escape", {53, 27}},    {"Home", {115, 102}},
    {"End", {119, 105}},     {"Page_Up", {116, 98}},    {"Prior", {116, 98}},
    {"Page_Down", {121, 107}}, {"Next", {121, 107}},    {"Left", {123, 100}},
    {"Right", {124, 101}},   {"Up", {126, 104}},        {"Down", {125, 106}},
    {"F1", {122, 111}},      {"F2", {120, 112}},        {"F3", {99, 113}},
    {"F4", {118, 114}},      {"F5", {96, 115}},         {"F6", {97, 116}},
    {"F7", {98, 117}},       {"F8", {100, 118}},        {"F9", {101, 119}},
    {"F10", {109, 120}},     {"F11", {103, 121}},       {"F12", {111, 122}},
};

// X keysym names of the printable keys that are not their own character.
const std::map<std::string, std::string> kPunctuation = {
    {"space", " "},        {"comma", ","},       {"period", "."},       {"slash", "/"},
    {"backslash", "\\"},   {"semicolon", ";"},   {"colon", ":"},        {"apostrophe", "'"},
    {"quotedbl", "\""},    {"grave", "`"},       {"asciitilde", "~"},   {"minus", "-"},
    {"underscore", "_"},   {"equal", "="},       {"plus", "+"},         {"bracketleft", "["},
    {"bracketright", "]"}, {"braceleft", "{"},   {"braceright", "}"},   {"parenleft", "("},
    {"parenright", ")"},   {"less", "<"},        {"greater", ">"},      {"question", "?"},
    {"exclam", "!"},       {"at", "@"},          {"numbersign", "#"},   {"dollar", "$"},
    {"percent", "%"},      {"asciicircum", "^"}, {"ampersand", "&"},    {"asterisk", "*"},
    {"bar", "|"},          {"KP_Add", "+"},      {"KP_Subtract", "-"},  {"KP_Multiply", "*"},
    {"KP_Divide", "/"},
};

// The modifier convention shared with the platform this suite was designed
// for, as cross-platform toolkits apply it: Control is Command, Super is
// Control, Alt is Option, Shift is Shift.
std::optional<int64_t> modifierBit(const std::string& name) {
  std::string n;
  for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (n == "primary" || n == "control" || n == "ctrl" || n == "ctl") return -kNoCommand;
  if (n == "super") return kControl;
  if (n == "alt" || n == "mod1" || n == "meta") return kOption;
  if (n == "shift") return kShift;
  return std::nullopt;
}

// Decodes one UTF-8 scalar at `i`, advancing it.
uint32_t nextScalar(const std::string& s, size_t& i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (i + len > s.size()) len = 1;
  uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
  i += len;
  return cp;
}

}  // namespace

RoleInfo nativeRole(AtspiRole role, AtspiRole parentRole, const std::string& xmlRoles, bool editable,
                    bool multiLine) {
  switch (role) {
    case ATSPI_ROLE_MENU:
      // A menu of AT-SPI2 is the item that opens it; its items move under a
      // menu element of their own (AXElementImpl::Kind::menu).
      if (parentRole == ATSPI_ROLE_MENU_BAR) return RoleInfo{"AXMenuBarItem"};
      // A pop-up button's list is its menu, as on the native side.
      if (parentRole == ATSPI_ROLE_COMBO_BOX) return RoleInfo{"AXMenu"};
      return RoleInfo{"AXMenuItem"};
    case ATSPI_ROLE_SEPARATOR:
      return parentRole == ATSPI_ROLE_MENU ? RoleInfo{"AXMenuItem"} : RoleInfo{"AXSplitter"};
    case ATSPI_ROLE_COMBO_BOX:
      return editable ? RoleInfo{"AXComboBox"} : RoleInfo{"AXPopUpButton"};
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_TEXT:
      return multiLine ? RoleInfo{"AXTextArea"} : RoleInfo{"AXTextField"};
    case ATSPI_ROLE_PASSWORD_TEXT:
      return RoleInfo{"AXTextField", "AXSecureTextField"};
    case ATSPI_ROLE_LANDMARK: {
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

bool isWindowRole(AtspiRole role) {
  return role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG ||
         role == ATSPI_ROLE_ALERT || role == ATSPI_ROLE_FILE_CHOOSER;
}

bool isTextRole(AtspiRole role) {
  return role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_PASSWORD_TEXT;
}

bool isStaticTextRole(AtspiRole role) {
  return nativeRole(role, ATSPI_ROLE_INVALID, "", false, false).role == std::string("AXStaticText");
}

std::optional<NativeShortcut> shortcutFromKeyBinding(const std::string& binding) {
  // GTK writes "mnemonic;mnemonic path;accelerator"; the accelerator is last.
  size_t semi = binding.rfind(';');
  std::string accel = semi == std::string::npos ? binding : binding.substr(semi + 1);
  if (semi == std::string::npos && binding.find('<') == std::string::npos) return std::nullopt;
  int64_t mask = kNoCommand;
  size_t i = 0;
  while (i < accel.size() && accel[i] == '<') {
    size_t close = accel.find('>', i);
    if (close == std::string::npos) return std::nullopt;
    auto bit = modifierBit(accel.substr(i + 1, close - i - 1));
    if (!bit) return std::nullopt;  // a modifier the native side cannot show
    if (*bit < 0)
      mask &= ~kNoCommand;
    else
      mask |= *bit;
    i = close + 1;
  }
  std::string key = accel.substr(i);
  if (key.empty()) return std::nullopt;
  NativeShortcut s;
  s.modifiers = mask;
  if (auto named = kNamedKeys.find(key); named != kNamedKeys.end()) {
    s.virtualKey = named->second.virtualKey;
    s.glyph = named->second.glyph;
    return s;
  }
  if (auto p = kPunctuation.find(key); p != kPunctuation.end()) {
    s.cmdChar = p->second;
    return s;
  }
  if (key.size() == 1 && std::isprint(static_cast<unsigned char>(key[0]))) {
    s.cmdChar = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
    return s;
  }
  return std::nullopt;
}

std::string visibleText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  uint32_t prev = 0;
  for (size_t i = 0; i < text.size();) {
    size_t from = i;
    uint32_t cp = nextScalar(text, i);
    if (!(cp == 0xFEFF && prev > 0xFFFF)) out.append(text, from, i - from);
    prev = cp;
  }
  return out;
}

int64_t utf16OfOffset(const std::string& text, int64_t offset) {
  int64_t units = 0, index = 0;
  uint32_t prev = 0;
  for (size_t i = 0; i < text.size() && index < offset; ++index) {
    uint32_t cp = nextScalar(text, i);
    if (!(cp == 0xFEFF && prev > 0xFFFF)) units += cp > 0xFFFF ? 2 : 1;
    prev = cp;
  }
  return units;
}

int64_t offsetOfUtf16(const std::string& text, int64_t units) {
  int64_t seen = 0, index = 0;
  size_t i = 0;
  uint32_t prev = 0;
  while (i < text.size() && seen < units) {
    uint32_t cp = nextScalar(text, i);
    if (!(cp == 0xFEFF && prev > 0xFFFF)) seen += cp > 0xFFFF ? 2 : 1;
    prev = cp;
    ++index;
  }
  // A padding character right after belongs to the character before it.
  if (prev > 0xFFFF && i < text.size()) {
    size_t j = i;
    if (nextScalar(text, j) == 0xFEFF) ++index;
  }
  return index;
}

}  // namespace lnx
