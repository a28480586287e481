// The per-toolkit rows (atspi/toolkit_rows.h). Each table reads against
// docs/linux.md, "Toolkits".
#include "atspi/toolkit_rows.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "utf8.h"

namespace lnx::rows {

namespace {

// ---- the toolkits' rows

const char* const kGtkPress[] = {"click", "press", "activate", "toggle", nullptr};
// Qt names its actions in capitals; ShowMenu opens a menu bar's entry.
const char* const kQtPress[] = {"Press", "Toggle", "ShowMenu", nullptr};
const char* const kGeckoPress[] = {"click", "press", "activate", "jump", nullptr};
// Chromium names the default action by what it does; a disabled element
// keeps only "doDefault".
const char* const kChromiumPress[] = {"press", "click", "jump", "check", "uncheck", "select", "activate",
                                      "doDefault", nullptr};

const ToolkitRow kRows[] = {
    // toolkit, name, offsets, coordinates, shortcuts, closed menus, Collection,
    // text runs, GetText(0,-1), Qt mnemonics, leaf menu items, GetSelection, press actions,
    // InsertText's length, EditableText lands, hidden twins,
    // sockets for other processes, page under its tab, hit test
    {Toolkit::gtk3, "GTK 3", OffsetUnit::codePoints, Coordinates::screen, ShortcutSource::keyBinding,
     ClosedMenu::itemsVisible, true, false, true, false, true, SelectionAnswer::asIs, kGtkPress,
     InsertLength::utf8Bytes, true, false,
     true, true, HitTest::atPoint},
    {Toolkit::gtk4, "GTK 4", OffsetUnit::codePoints, Coordinates::windowRelative, ShortcutSource::accelLabel,
     ClosedMenu::none, false, false, false, false, false, SelectionAnswer::asIs, kGtkPress,
     InsertLength::utf8Bytes, true, false,
     false, true, HitTest::listedOnly},
    {Toolkit::qt, "Qt", OffsetUnit::utf16, Coordinates::screen, ShortcutSource::keyBindingCall,
     ClosedMenu::itemsHidden, false, false, true, true, false, SelectionAnswer::asIs, kQtPress,
     InsertLength::utf16Units, true, false,
     false, false, HitTest::atPoint},
    {Toolkit::gecko, "Firefox (Gecko)", OffsetUnit::padded, Coordinates::screen, ShortcutSource::keyBinding,
     ClosedMenu::none, true, false, true, false, false, SelectionAnswer::asIs, kGeckoPress,
     InsertLength::utf8Bytes, false, true,
     false, false, HitTest::atPoint},
    {Toolkit::chromium, "Chromium, Electron", OffsetUnit::codePoints, Coordinates::screen,
     ShortcutSource::keyshortcutsAttr, ClosedMenu::none, true, true, true, false, false,
     SelectionAnswer::twiceConverted, kChromiumPress,
     InsertLength::utf8Bytes, true, true,
     false, false, HitTest::atPoint},
    {Toolkit::libreoffice, "LibreOffice", OffsetUnit::codePoints, Coordinates::screen, ShortcutSource::keyBinding,
     ClosedMenu::itemsVisible, true, false, true, false, true, SelectionAnswer::asIs, kGtkPress,
     InsertLength::utf8Bytes, true, false,
     false, true, HitTest::atPoint},
    {Toolkit::other, "other", OffsetUnit::codePoints, Coordinates::screen, ShortcutSource::keyBinding,
     ClosedMenu::itemsVisible, true, false, true, false, false, SelectionAnswer::asIs, kGtkPress,
     InsertLength::utf8Bytes, true, false,
     true, true, HitTest::listedOnly},
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// ---- keys

// Native menu modifier mask bits.
constexpr int64_t kNoCommand = 8, kControl = 4, kOption = 2, kShift = 1;

struct NamedKey {
  int64_t virtualKey;
  int64_t glyph;
};

// The keys the native side names rather than types, by every name the
// toolkits write for them (X keysym names, Qt's, GTK 4's labels, the DOM's
// key values, Electron's), lower case.
const std::map<std::string, NamedKey> kNamedKeys = {
    {"return", {36, 4}},      {"enter", {36, 4}},       {"kp_enter", {76, 4}},    {"tab", {48, 2}},
    {"iso_left_tab", {48, 2}}, {"backtab", {48, 2}},    {"backspace", {51, 23}},  {"delete", {117, 10}},
    {"del", {117, 10}},       {"kp_delete", {117, 10}}, {"escape", {53, 27}},     {"esc", {53, 27}},
    {"home", {115, 102}},     {"end", {119, 105}},      {"page_up", {116, 98}},   {"prior", {116, 98}},
    {"pgup", {116, 98}},      {"pageup", {116, 98}},    {"page up", {116, 98}},   {"page_down", {121, 107}},
    {"next", {121, 107}},     {"pgdown", {121, 107}},   {"pagedown", {121, 107}}, {"page down", {121, 107}},
    {"left", {123, 100}},     {"arrowleft", {123, 100}}, {"right", {124, 101}},   {"arrowright", {124, 101}},
    {"up", {126, 104}},       {"arrowup", {126, 104}},  {"down", {125, 106}},     {"arrowdown", {125, 106}},
    {"f1", {122, 111}},       {"f2", {120, 112}},       {"f3", {99, 113}},        {"f4", {118, 114}},
    {"f5", {96, 115}},        {"f6", {97, 116}},        {"f7", {98, 117}},        {"f8", {100, 118}},
    {"f9", {101, 119}},       {"f10", {109, 120}},      {"f11", {103, 121}},      {"f12", {111, 122}},
};

// Names of printable keys that are not their own character, lower case.
const std::map<std::string, std::string> kPunctuation = {
    {"space", " "},        {"comma", ","},       {"period", "."},       {"slash", "/"},
    {"backslash", "\\"},   {"semicolon", ";"},   {"colon", ":"},        {"apostrophe", "'"},
    {"quotedbl", "\""},    {"grave", "`"},       {"asciitilde", "~"},   {"minus", "-"},
    {"underscore", "_"},   {"equal", "="},       {"plus", "+"},         {"bracketleft", "["},
    {"bracketright", "]"}, {"braceleft", "{"},   {"braceright", "}"},   {"parenleft", "("},
    {"parenright", ")"},   {"less", "<"},        {"greater", ">"},      {"question", "?"},
    {"exclam", "!"},       {"at", "@"},          {"numbersign", "#"},   {"dollar", "$"},
    {"percent", "%"},      {"asciicircum", "^"}, {"ampersand", "&"},    {"asterisk", "*"},
    {"bar", "|"},          {"kp_add", "+"},      {"kp_subtract", "-"},  {"kp_multiply", "*"},
    {"kp_divide", "/"},
};

// The key of a shortcut into `s`; false for a key the native side has no name for.
bool setKey(std::string_view key, NativeShortcut& s) {
  if (key == "\t") key = "Tab";  // LibreOffice's bridge writes the character
  std::string name = lower(key);
  if (auto named = kNamedKeys.find(name); named != kNamedKeys.end()) {
    s.virtualKey = named->second.virtualKey;
    s.glyph = named->second.glyph;
    return true;
  }
  if (auto p = kPunctuation.find(name); p != kPunctuation.end()) {
    s.cmdChar = p->second;
    return true;
  }
  if (key.size() == 1 && std::isprint(static_cast<unsigned char>(key[0]))) {
    s.cmdChar = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
    return true;
  }
  return false;
}

enum class Form : uint8_t { angle, plus };

// A modifier's bit (negative: Command, which clears the "no Command" bit).
// GTK's <Meta> is the Meta mask, Alt on X keymaps; the "+" forms' Meta (Qt,
// the DOM) is the Super key, which stands for Control.
std::optional<int64_t> modifierBit(std::string_view name, Form form) {
  std::string n = lower(name);
  if (n == "primary" || n == "control" || n == "ctrl" || n == "ctl" || n == "cmd" || n == "command" ||
      n == "cmdorctrl" || n == "commandorcontrol")
    return -kNoCommand;
  if (n == "shift") return kShift;
  if (n == "alt" || n == "mod1" || n == "option") return kOption;
  if (n == "meta") return form == Form::angle ? kOption : kControl;
  if (n == "super" || n == "win" || n == "windows") return kControl;
  return std::nullopt;
}

bool addModifier(std::string_view name, Form form, int64_t& mask) {
  auto bit = modifierBit(name, form);
  if (!bit) return false;  // a modifier the native side cannot show (Hyper, AltGr)
  if (*bit < 0)
    mask &= ~kNoCommand;
  else
    mask |= *bit;
  return true;
}

// "<Control><Shift>s": GTK accelerator names (and LibreOffice's bridge).
std::optional<NativeShortcut> angleForm(std::string_view accel) {
  int64_t mask = kNoCommand;
  size_t i = 0;
  while (i < accel.size() && accel[i] == '<') {
    size_t close = accel.find('>', i);
    if (close == std::string_view::npos) return std::nullopt;
    if (!addModifier(accel.substr(i + 1, close - i - 1), Form::angle, mask)) return std::nullopt;
    i = close + 1;
  }
  std::string_view key = accel.substr(i);
  if (key.empty()) return std::nullopt;
  NativeShortcut s;
  s.modifiers = mask;
  if (!setKey(key, s)) return std::nullopt;
  return s;
}

// "Ctrl+Shift+S", "Shift+Ctrl+S", "Control+Shift+S", "Ctrl++".
std::optional<NativeShortcut> plusForm(std::string_view text) {
  std::string_view mods, key;
  if (text.size() >= 2 && text.substr(text.size() - 2) == "++") {
    key = "+";
    mods = text.substr(0, text.size() - 2);
  } else {
    size_t last = text.rfind('+');
    key = text.substr(last + 1);
    mods = text.substr(0, last);
  }
  int64_t mask = kNoCommand;
  while (!mods.empty()) {
    size_t plus = mods.find('+');
    if (!addModifier(trimmed(mods.substr(0, plus)), Form::plus, mask)) return std::nullopt;
    mods = plus == std::string_view::npos ? std::string_view() : mods.substr(plus + 1);
  }
  key = key.size() == 1 ? key : trimmed(key);
  if (key.empty()) return std::nullopt;
  NativeShortcut s;
  s.modifiers = mask;
  if (!setKey(key, s)) return std::nullopt;
  return s;
}

// ---- text

// Replies from the bus are valid UTF-8 (the bus checks every string).
uint32_t nextScalar(std::string_view s, size_t& i) { return decodeUtf8(s, i); }

int64_t utf16Length(std::string_view text) { return static_cast<int64_t>(::utf16Length(text)); }

// Whether the character `cp` after `prev` is padding of a padded toolkit.
bool isPadding(uint32_t cp, uint32_t prev, OffsetUnit unit) {
  return unit == OffsetUnit::padded && cp == 0xFEFF && prev > 0xFFFF;
}

// For each UTF-16 unit of `text`, whether it is the second of a surrogate
// pair: the offsets at which a conversion from UTF-16 units fails.
std::vector<bool> secondUnits(const std::string& text) {
  std::vector<bool> out;
  for (size_t i = 0; i < text.size();) {
    bool pair = nextScalar(text, i) > 0xFFFF;
    out.push_back(false);
    if (pair) out.push_back(true);
  }
  return out;
}

// The code point at UTF-16 unit `units`, or nothing inside a pair or past the end.
std::optional<int64_t> codePointAt(const std::vector<bool>& second, int64_t units) {
  if (units < 0 || units > static_cast<int64_t>(second.size())) return std::nullopt;
  if (units < static_cast<int64_t>(second.size()) && second[static_cast<size_t>(units)]) return std::nullopt;
  return std::count(second.begin(), second.begin() + units, false);
}

// The UTF-16 unit at which code point `points` starts, clamped to the end.
int64_t unitOf(const std::vector<bool>& second, int64_t points) {
  int64_t seen = 0;
  for (size_t u = 0; u < second.size(); ++u) {
    if (second[u]) continue;
    if (seen++ == points) return static_cast<int64_t>(u);
  }
  return static_cast<int64_t>(second.size());
}

}  // namespace

Toolkit toolkitOf(std::string_view name, std::string_view version) {
  std::string n = lower(trimmed(name));
  if (n == "gtk") return !version.empty() && version[0] == '4' ? Toolkit::gtk4 : Toolkit::gtk3;
  if (n == "qt") return Toolkit::qt;
  if (n == "gecko") return Toolkit::gecko;
  if (n == "chromium" || n == "chrome" || n == "electron") return Toolkit::chromium;
  if (n == "libreoffice" || n == "vcl") return Toolkit::libreoffice;
  return Toolkit::other;
}

const ToolkitRow& rowOf(Toolkit toolkit) {
  for (const ToolkitRow& r : kRows)
    if (r.toolkit == toolkit) return r;
  return kRows[std::size(kRows) - 1];
}

MenuPart menuPart(uint32_t role, uint32_t parentRole, bool hasMenuChild) {
  if (role == kMenu) {
    if (parentRole == kMenuBar) return MenuPart::menuBarItem;    // GTK 3's File
    if (isMenuHolderRole(parentRole)) return MenuPart::submenuItem;  // GTK 3's submenu
    return MenuPart::itemList;  // under its item (GTK 4), a combo box, a page, or standing alone
  }
  if (role == kPopupMenu) return MenuPart::itemList;  // Qt
  if (isMenuItemRole(role)) {
    if (parentRole == kMenuBar) return MenuPart::menuBarItem;  // Qt's and GTK 4's File
    return hasMenuChild ? MenuPart::submenuItem : MenuPart::item;
  }
  if (role == kSeparator && isMenuHolderRole(parentRole)) return MenuPart::separator;
  return MenuPart::none;
}

bool childlessInMenu(Toolkit toolkit, uint32_t role) {
  return rowOf(toolkit).leafMenuItems && (isMenuItemRole(role) || role == kSeparator);
}

bool holdsOwnItems(uint32_t role, uint32_t parentRole) {
  return role == kMenu && (parentRole == kMenuBar || isMenuHolderRole(parentRole));
}

const char* nativeMenuRole(MenuPart part) {
  switch (part) {
    case MenuPart::menuBarItem:
      return "AXMenuBarItem";
    case MenuPart::itemList:
      return "AXMenu";
    case MenuPart::submenuItem:
    case MenuPart::item:
    case MenuPart::separator:
      return "AXMenuItem";
    case MenuPart::none:
      break;
  }
  return nullptr;
}

bool listedAsChild(Toolkit toolkit, uint32_t role, bool visible, bool showing, bool inClosedMenu) {
  if (inClosedMenu && rowOf(toolkit).closedMenus == ClosedMenu::itemsHidden) return true;
  if (!visible) return false;
  bool keepsHidden = rowOf(toolkit).keepsHiddenTwins;
  if (keepsHidden && (isDocumentRole(role) || role == kMenuBar)) return showing;
  return true;
}

std::optional<size_t> keyboardFocus(const std::vector<FocusCandidate>& found) {
  auto rank = [](const FocusCandidate& f) {
    if (isTextRole(f.role) || (f.editable && f.text)) return 2;
    return f.editable ? 1 : 0;
  };
  std::optional<size_t> best;
  for (size_t k = 0; k < found.size(); ++k)
    if (!best || rank(found[k]) >= rank(found[*best])) best = k;
  return best;
}

std::optional<NativeShortcut> shortcutFromText(std::string_view raw) {
  std::string_view text = trimmed(raw);
  if (text.empty()) return std::nullopt;
  // An Action key binding of GTK: "mnemonic;mnemonic path;accelerator".
  if (text.find('<') != std::string_view::npos || text.find(';') != std::string_view::npos) {
    size_t semi = raw.rfind(';');
    std::string_view accel = semi == std::string_view::npos ? raw : raw.substr(semi + 1);
    // Only leading blanks go: LibreOffice's bridge writes a space or a tab
    // key as the character itself, after the modifiers.
    while (!accel.empty() && (accel.front() == ' ' || accel.front() == '\t')) accel.remove_prefix(1);
    return angleForm(accel);
  }
  if (text.find('+') != std::string_view::npos && text.size() > 1) return plusForm(text);
  // One key alone: a named one (F5, Delete) is a shortcut; a single
  // character alone is a mnemonic, not a shortcut.
  NativeShortcut s;
  s.modifiers = kNoCommand;
  if (text.size() == 1 || !setKey(text, s) || !s.virtualKey) return std::nullopt;
  return s;
}

std::optional<NativeShortcut> menuItemShortcut(Toolkit toolkit, std::string_view written, std::string_view title) {
  auto s = shortcutFromText(written);
  if (s && rowOf(toolkit).qtMnemonics && s->modifiers == (kNoCommand | kOption) && s->cmdChar.size() == 1 &&
      std::isalnum(static_cast<unsigned char>(s->cmdChar[0]))) {
    std::string t = lower(title);
    if (t.find(static_cast<char>(std::tolower(static_cast<unsigned char>(s->cmdChar[0])))) != std::string::npos)
      return std::nullopt;  // the mnemonic of the title
  }
  return s;
}

std::string menuTitle(std::string_view name) {
  // Qt: "Save\tCtrl+S" carries the shortcut after a tab.
  if (size_t tab = name.find('\t'); tab != std::string_view::npos && tab > 0) name = name.substr(0, tab);
  static const std::string_view kPadding[] = {" ", "\t", "\xC2\xA0", "\xE2\x80\x87", "\xE2\x80\x82",
                                              "\xE2\x80\x83", "\xE2\x80\x89", "\xE3\x80\x80"};
  for (bool cut = true; cut;) {
    cut = false;
    for (std::string_view pad : kPadding)
      if (name.size() >= pad.size() && name.substr(name.size() - pad.size()) == pad) {
        name.remove_suffix(pad.size());
        cut = true;
      }
  }
  return std::string(name);
}

std::optional<std::string> documentUrl(const std::vector<std::pair<std::string, std::string>>& attributes) {
  for (const char* key : {"DocURL", "URI"})
    for (const auto& [k, v] : attributes)
      if (k == key && !v.empty()) return v;
  return std::nullopt;
}

std::optional<std::string> placeholderText(const std::vector<std::pair<std::string, std::string>>& attributes) {
  for (const char* key : {"placeholder-text", "placeholder"})
    for (const auto& [k, v] : attributes)
      if (k == key) return v;
  return std::nullopt;
}

std::string spellOutEmbedded(const std::string& text, const std::vector<EmbeddedLink>& links) {
  std::string out;
  int64_t offset = 0;
  for (size_t i = 0; i < text.size(); ++offset) {
    size_t from = i;
    if (nextScalar(text, i) != 0xFFFC) {
      out.append(text, from, i - from);
      continue;
    }
    auto link = std::find_if(links.begin(), links.end(), [&](const EmbeddedLink& l) { return l.start == offset; });
    if (link != links.end()) out += link->text;
  }
  return out;
}

std::string visibleText(const std::string& text, OffsetUnit unit) {
  if (unit != OffsetUnit::padded) return text;
  std::string out;
  out.reserve(text.size());
  uint32_t prev = 0;
  for (size_t i = 0; i < text.size();) {
    size_t from = i;
    uint32_t cp = nextScalar(text, i);
    if (!isPadding(cp, prev, unit)) out.append(text, from, i - from);
    prev = cp;
  }
  return out;
}

int64_t utf16OfOffset(const std::string& text, int64_t offset, OffsetUnit unit) {
  if (unit == OffsetUnit::utf16) return std::clamp<int64_t>(offset, 0, utf16Length(text));
  int64_t units = 0, index = 0;
  uint32_t prev = 0;
  for (size_t i = 0; i < text.size() && index < offset; ++index) {
    uint32_t cp = nextScalar(text, i);
    if (!isPadding(cp, prev, unit)) units += cp > 0xFFFF ? 2 : 1;
    prev = cp;
  }
  return units;
}

int64_t offsetOfUtf16(const std::string& text, int64_t units, OffsetUnit unit) {
  if (unit == OffsetUnit::utf16) return std::clamp<int64_t>(units, 0, utf16Length(text));
  int64_t seen = 0, index = 0;
  size_t i = 0;
  uint32_t prev = 0;
  while (i < text.size() && seen < units) {
    uint32_t cp = nextScalar(text, i);
    if (!isPadding(cp, prev, unit)) seen += cp > 0xFFFF ? 2 : 1;
    prev = cp;
    ++index;
  }
  // A padding character right after belongs to the character before it.
  if (unit == OffsetUnit::padded && prev > 0xFFFF && i < text.size()) {
    size_t j = i;
    if (nextScalar(text, j) == 0xFEFF) ++index;
  }
  return index;
}

std::optional<TextRange> selectionOf(const std::string& text, const SelectionReply& reply, SelectionAnswer how) {
  if (reply.count <= 0) return TextRange{reply.caret, reply.caret};
  int64_t a = std::min(reply.start, reply.end), b = std::max(reply.start, reply.end);
  if (how == SelectionAnswer::asIs) return TextRange{a, b};
  std::vector<bool> second = secondUnits(text);
  int64_t points = std::count(second.begin(), second.end(), false);
  int64_t caret = reply.caret;
  // A selection (the count says so) answered as 0..0: one end's second
  // conversion fell inside a pair. The caret is the moving end, converted
  // once; the other end is one of the offsets that fail, when the caret's
  // own does not.
  if (b <= 0) {
    if (caret < 0 || caret > points || !codePointAt(second, caret)) return std::nullopt;
    std::optional<int64_t> other;
    for (int64_t x = 0; x <= points; ++x) {
      if (x == caret || codePointAt(second, x)) continue;
      if (other) return std::nullopt;  // more than one could have: cannot tell
      other = x;
    }
    if (!other) return std::nullopt;
    return TextRange{std::min(*other, caret), std::max(*other, caret)};
  }
  // Each end came out as the code point at UTF-16 unit c, where c is the
  // true end in code points: c is the UTF-16 unit where that code point starts.
  TextRange decoded{unitOf(second, a), unitOf(second, b)};
  bool fits = decoded.end <= points && codePointAt(second, decoded.start) == a && codePointAt(second, decoded.end) == b;
  bool decodedHoldsCaret = caret == decoded.start || caret == decoded.end;
  bool asIsHoldsCaret = caret == a || caret == b;
  if (fits && (decodedHoldsCaret || !asIsHoldsCaret)) return decoded;
  return TextRange{a, b};
}

SelectionReply replyFor(const std::string& text, TextRange range, SelectionAnswer how) {
  SelectionReply out;
  out.caret = range.end;
  if (range.start == range.end) return out;
  out.count = 1;
  out.start = range.start;
  out.end = range.end;
  if (how == SelectionAnswer::twiceConverted) {
    // The second conversion reads the code point offsets as UTF-16 units.
    std::vector<bool> second = secondUnits(text);
    auto x = codePointAt(second, range.start), y = codePointAt(second, range.end);
    out.start = x && y ? *x : 0;
    out.end = x && y ? *y : 0;
  }
  return out;
}

Rect toScreen(Rect r, int64_t windowX, int64_t windowY, Coordinates coordinates) {
  if (coordinates == Coordinates::windowRelative) {
    r.x += windowX;
    r.y += windowY;
  }
  return r;
}

std::optional<size_t> pickApplication(const std::vector<AppCandidate>& entries) {
  if (entries.empty()) return std::nullopt;
  for (size_t k = 0; k < entries.size(); ++k)
    if (entries[k].showingFrame) return k;
  for (size_t k = 0; k < entries.size(); ++k)
    if (entries[k].children > 0) return k;
  return 0;
}

// ---- a field's own offset unit

bool beyondBmp(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0xF0) return true;  // the lead byte of a four-byte sequence
  return false;
}

std::optional<OffsetUnit> measuredUnit(const std::string& text, int64_t characterCount, OffsetUnit hint) {
  int64_t points = 0;
  for (size_t i = 0; i < text.size(); ++points) nextScalar(text, i);
  int64_t units = utf16Length(text);
  bool byPoints = characterCount == points, byUnits = characterCount == units;
  if (byPoints && byUnits) return hint;  // nothing beyond the BMP: every unit agrees
  if (byUnits) return OffsetUnit::utf16;
  // Firefox's padding makes its code points equal UTF-16 units of what is
  // shown; counted in code points of the text as given either way.
  if (byPoints) return hint == OffsetUnit::padded ? OffsetUnit::padded : OffsetUnit::codePoints;
  return std::nullopt;
}

int64_t insertLengthOf(const std::string& text, InsertLength how) {
  return how == InsertLength::utf16Units ? utf16Length(text) : static_cast<int64_t>(text.size());
}

}  // namespace lnx::rows
