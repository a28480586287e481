// The Linux backend: AT-SPI2 (libatspi) for accessibility, Xlib and XRandR
// for the workspace and the screen. Internal to platform/linux; program code
// sees only common/platform.h. docs/linux.md describes what each native
// attribute comes from.
#pragma once

#include <atspi/atspi.h>

#include <optional>
#include <string>
#include <vector>

#include "platform.h"

// An element handle. Besides the elements AT-SPI2 has, the native tree has a
// few that Linux toolkits do not: the system-wide element, the menu that
// holds a menu's items (AT-SPI2 puts them straight under the menu), and the
// system menu at position 0 of a menu bar.
struct AXElementImpl {
  enum class Kind : uint8_t {
    systemWide,
    application,  // acc: the accessible application, or null when the pid has none
    node,         // acc: the accessible itself
    menu,         // acc: the AT-SPI2 menu whose items this element holds
    systemMenu,   // acc: the menu bar it stands at position 0 of
  };
  Kind kind = Kind::node;
  pid_t pid = 0;
  AtspiAccessible* acc = nullptr;  // a reference of its own

  AXElementImpl() = default;
  AXElementImpl(const AXElementImpl&) = delete;
  AXElementImpl& operator=(const AXElementImpl&) = delete;
  ~AXElementImpl();
};

struct NSRunningApplicationImpl {
  pid_t pid = 0;
};

namespace lnx {

// ---- connection and statuses (atspi_core.cpp)

// Connects to the accessibility bus once. False when accessibility is not
// enabled on this session (org.a11y.Status IsEnabled) or the bus is missing.
bool connected();
// The status a failed call stands for; frees the error. Null: success.
AXError statusOf(GError* error);
// The handle of an accessible (takes a reference of its own).
AXUIElementRef wrap(AtspiAccessible* acc, pid_t pid,
                    AXElementImpl::Kind kind = AXElementImpl::Kind::node);
// The accessible application of a process, or null (a new reference).
AtspiAccessible* applicationOf(pid_t pid);
// Every accessible application with its process id, in registry order.
std::vector<std::pair<AtspiAccessible*, pid_t>> registryApplications();  // new references
// The call timeout applies to every call of this process.
void setCallTimeout(double seconds);
double callTimeout();  // seconds

// ---- the translation into the native vocabulary (atspi_translate.cpp)

struct RoleInfo {
  const char* role = "AXUnknown";
  const char* subrole = nullptr;
};
// The native role of an accessible of AT-SPI2 role `role`, whose parent has
// role `parentRole`; `attributes` are its object attributes (xml-roles...),
// `editable` whether it holds editable text.
RoleInfo nativeRole(AtspiRole role, AtspiRole parentRole, const std::string& xmlRoles, bool editable,
                    bool multiLine);
bool isWindowRole(AtspiRole role);
bool isTextRole(AtspiRole role);
bool isStaticTextRole(AtspiRole role);

// A menu item's shortcut in native terms, from an AT-SPI2 key binding.
struct NativeShortcut {
  std::string cmdChar;                 // "N", "," or empty for named keys
  int64_t modifiers = 0;               // the native menu modifier mask
  std::optional<int64_t> virtualKey;   // for named keys
  std::optional<int64_t> glyph;        // for named keys
};
// `binding` is an Action key binding ("n;<Alt>f:n;<Primary>n"): the
// accelerator is its last ';'-separated field.
std::optional<NativeShortcut> shortcutFromKeyBinding(const std::string& binding);

// The mark a checked menu item shows.
inline constexpr const char* kCheckMark = "\xE2\x9C\x93";  // U+2713

// ---- text offsets (atspi_translate.cpp)

// Toolkits count text offsets in code points; some (Firefox) pad each
// character outside the BMP with U+FEFF so that offsets match UTF-16 units.
// These convert between an offset into the text as AT-SPI2 returns it and
// UTF-16 units of the text the native side sees (the padding removed).
std::string visibleText(const std::string& atspiText);
int64_t utf16OfOffset(const std::string& atspiText, int64_t offset);
int64_t offsetOfUtf16(const std::string& atspiText, int64_t units);

// ---- X11 (x11_workspace.cpp)

// The process of the active window (_NET_ACTIVE_WINDOW, _NET_WM_PID).
std::optional<pid_t> activeWindowPid();

}  // namespace lnx
