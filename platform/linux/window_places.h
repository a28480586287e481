// Where the session's windows are, as the X server or the compositor tells
// (workspace.cpp), for the accessibility side: which window is in front,
// which holds a point, where a window's extents count from. Plain values
// only, so every part may ask.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus/ref.h"

namespace lnx {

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

// The titles of a process's windows, front first, as the window manager
// or the compositor stacks them (X11: _NET_CLIENT_LIST_STACKING; sway: its
// focused window, then its tree from the top); empty where no one says
// (Mutter, KWin).
std::vector<std::string> windowTitlesFrontFirst(pid_t pid);

// The title of the compositor's focused window when it is one of the
// application's (sway), else nothing.
std::optional<std::string> focusedWindowTitle(const Ref& app);

}  // namespace lnx
