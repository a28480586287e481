// The Linux backend: AT-SPI2 for accessibility (its own D-Bus client in
// three layers: bus/client.h, atspi/app_snapshot.h, and the translation below,
// with every call built and decoded in atspi/calls.h; roles in atspi/roles.h),
// Xlib and XRandR for the workspace and the screen. Internal to
// platform/linux; program code sees only common/platform.h. docs/linux.md
// describes what each native attribute comes from.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "atspi/app_snapshot.h"
#include "atspi/core.h"
#include "atspi/roles.h"
#include "platform.h"
#include "atspi/text_write.h"
#include "atspi/toolkit_rows.h"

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
  lnx::Ref acc;  // empty for none
  // What the last read of this handle's selection saw (the text and the
  // selection, read together), for a text write through the same handle:
  // the guard reads and then writes through one handle, whatever other
  // elements are read in between. A write through the handle forgets it.
  std::optional<lnx::textwrite::Seen> seen;
};

struct NSRunningApplicationImpl {
  pid_t pid = 0;
};

namespace lnx {

// ---- element handles (atspi/core.cpp)

// The handle of an object (the buses and the registry: atspi/core.h).
AXUIElementRef wrap(const Ref& acc, pid_t pid, AXElementImpl::Kind kind = AXElementImpl::Kind::node);

// ---- the translation into the native vocabulary (atspi/translate.cpp)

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

// ---- text offsets (atspi/translate.cpp)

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

// ---- toolkits (atspi/toolkit.cpp)

// The toolkit of the application an object belongs to (its Application
// ToolkitName and Version, asked once per application), and its row.
rows::Toolkit toolkitOf(const Ref& r);
inline const rows::ToolkitRow& rowFor(const Ref& r) { return rows::rowOf(toolkitOf(r)); }

// The unit a text object counts its offsets in (rows::measuredUnit): the
// row's where its text cannot tell, else measured from the object's own
// character count once a run, and the row's again where the count fits no
// unit (a text that changed between the answers).
rows::OffsetUnit offsetUnit(const Ref& r, const std::string& text);
// A unit measured elsewhere (a write), and the one measured for an object.
void noteUnit(const Ref& r, rows::OffsetUnit unit);
std::optional<rows::OffsetUnit> knownUnit(const Ref& r);
// The whole text of a text object and its character count, of one moment.
AXError textWithCount(const Ref& r, std::string* text, int64_t* count);

// An object's name for what this run measured or set on it: its
// application's bus name and its path.
inline std::string textKey(const Ref& r) { return r.empty() ? std::string() : r.bus + '\n' + r.path; }

// The selection as the toolkit answers it (atspi/read.cpp): one batch for
// the count and the caret, then the selection if there is one; where the row
// decodes the answer with the text (Chromium), one batch for all of them and
// the text, which goes to `text`.
AXError selectionReply(const Ref& r, rows::SelectionReply* out, std::string* text);
// The selection, or the caret as an empty one, in code points: the reply
// decoded by the application's row; kAXErrorNoValue when the answer does not
// tell it. Where the text is read with it, `text` (if given) is replaced by
// that text, which the offsets refer to.
// An answer that does not tell the selection (Chromium's 0..0) is read as
// the selection this process last set on the object (selectionWasSet), when
// it is exactly what that selection answers.
AXError selectionRange(const Ref& r, std::string* text, int64_t* start, int64_t* end);
// Notes a selection set on an object and seen to take effect; nothing
// forgets the object's.
void selectionWasSet(const Ref& r, std::optional<rows::TextRange> range);

// ---- the workspace, for the session (workspace.cpp; X11 in x11/workspace.h)

// The process of the frontmost window: in an X11 session the active window
// (_NET_ACTIVE_WINDOW, _NET_WM_PID); under sway its focused window (Wayland
// or XWayland); under other compositors the application whose frame is
// ACTIVE, else XWayland's active X11 client.
std::optional<pid_t> activeWindowPid();
// The topmost window that holds a point, its process and title: X11's
// stacking list (_NET_CLIENT_LIST_STACKING), sway's tree; nothing where the
// compositor does not say where windows are (Mutter, KWin).
// An open pop-up menu of an X11 client (an override-redirect window above
// the managed ones) comes first: `popup`, with no title.
struct TopWindow {
  pid_t pid = 0;
  std::string title;
  bool popup = false;
};
std::optional<TopWindow> topmostWindowAt(int x, int y);
// Whether a process's extents are relative to its window: the toolkit's
// row says so (GTK 4), or it is a Wayland client (every toolkit there).
bool extentsRelativeToWindow(pid_t pid, rows::Coordinates toolkit);
// Whether a process is a client of a Wayland session's compositor itself
// (not XWayland's).
bool waylandClient(pid_t pid);
// The screen position of the top-left corner of a process's window titled
// `title` (else its first one) as the toolkit draws it, past a client-side
// shadow or border: what window-relative extents are relative to. From the
// X server for X11 clients, from sway's tree for Wayland ones; nothing where
// no compositor says (Mutter, KWin). `drawn`: the window's own size as its
// toolkit reports it.
std::optional<std::pair<int, int>> windowOrigin(pid_t pid, const std::string& title,
                                                std::optional<std::pair<int, int>> drawn);

// The title of the compositor's focused window when it is one of the
// application's (sway), else nothing.
std::optional<std::string> focusedWindowTitle(const Ref& app);

// From the registry's applications' top-level windows (atspi/frame_states.cpp,
// once a run): the one application with an ACTIVE frame, dialog or window
// (nothing when none or several are), and whether a process has such a
// window at all.
std::optional<pid_t> activeFrameOwner();
bool hasFrame(pid_t pid);

}  // namespace lnx
