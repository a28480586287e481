// The translation of AT-SPI2 into the native vocabulary (atspi/translate.cpp):
// roles, menu shortcuts, text offsets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "atspi/toolkit_rows.h"

namespace lnx {

// The native role of an AT-SPI2 role (the roles: atspi/roles.h).
struct RoleInfo {
  const char* role = "AXUnknown";
  const char* subrole = nullptr;
};
// The native role of an accessible of AT-SPI2 role `role`, whose parent has
// role `parentRole`; `attributes` are its object attributes (xml-roles...),
// `editable` whether it holds editable text.
RoleInfo nativeRole(uint32_t role, uint32_t parentRole, const std::string& xmlRoles, bool editable,
                    bool multiLine);
// Whether a native role is a control's (button, field, menu item...).
bool isControl(const RoleInfo& info);
bool isStaticTextRole(uint32_t role);

// A menu item's shortcut in native terms (atspi/toolkit_rows.h decodes every
// toolkit's syntax).
using rows::NativeShortcut;
// `binding` is an Action key binding ("n;<Alt>f:n;<Primary>n"): the
// accelerator is its last ';'-separated field.
std::optional<NativeShortcut> shortcutFromKeyBinding(const std::string& binding);

// The mark a checked menu item shows.
inline constexpr const char* kCheckMark = "\xE2\x9C\x93";  // U+2713

// Text offsets.
// Toolkits count text offsets in code points; some (Firefox) pad each
// character outside the BMP with U+FEFF so that offsets match UTF-16 units.
// These convert between an offset into the text as AT-SPI2 returns it and
// UTF-16 units of the text the native side sees (the padding removed).
// Qt counts UTF-16 units (`unit`, from the application's row).
std::string visibleText(const std::string& atspiText);
int64_t utf16OfOffset(const std::string& atspiText, int64_t offset,
                      rows::OffsetUnit unit = rows::OffsetUnit::padded);
int64_t offsetOfUtf16(const std::string& atspiText, int64_t units,
                      rows::OffsetUnit unit = rows::OffsetUnit::padded);

}  // namespace lnx
