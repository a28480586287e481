// The translation of AT-SPI2 into the native vocabulary, in one place: roles,
// menu shortcuts (with the modifier convention) and text offsets. Each table
// reads against docs/linux.md.
#include <cctype>
#include <map>
#include <string_view>

#include "linux.h"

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

RoleInfo nativeRole(uint32_t role, uint32_t parentRole, const std::string& xmlRoles, bool editable,
                    bool multiLine) {
  switch (role) {
    case kMenu:
      // A menu of AT-SPI2 is the item that opens it; its items move under a
      // menu element of their own (AXElementImpl::Kind::menu).
      if (parentRole == kMenuBar) return RoleInfo{"AXMenuBarItem"};
      // A pop-up button's list is its menu, as on the native side.
      if (parentRole == kComboBox) return RoleInfo{"AXMenu"};
      return RoleInfo{"AXMenuItem"};
    case kSeparator:
      return parentRole == kMenu ? RoleInfo{"AXMenuItem"} : RoleInfo{"AXSplitter"};
    case kComboBox:
      return editable ? RoleInfo{"AXComboBox"} : RoleInfo{"AXPopUpButton"};
    case kEntry:
    case kText:
      return multiLine ? RoleInfo{"AXTextArea"} : RoleInfo{"AXTextField"};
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

bool isWindowRole(uint32_t role) {
  return role == kFrame || role == kWindow || role == kDialog ||
         role == kAlert || role == kFileChooser;
}

bool isTextRole(uint32_t role) {
  return role == kEntry || role == kText || role == kPasswordText;
}

bool isStaticTextRole(uint32_t role) {
  return nativeRole(role, kInvalid, "", false, false).role == std::string("AXStaticText");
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
