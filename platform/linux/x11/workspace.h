// What the X server tells of the workspace (x11/workspace.cpp). In an X11
// session it answers for the whole desktop; in a Wayland session its server
// is XWayland's and knows the X11 clients only, so workspace.cpp asks it
// only about them.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"
#include "window_places.h"

namespace lnx::x11ws {

// The process of the active window (_NET_ACTIVE_WINDOW, _NET_WM_PID).
std::optional<pid_t> activeWindowPid();
// An open pop-up menu at a point (an override-redirect window above the
// managed ones), and the topmost window at a point, that menu first.
std::optional<TopWindow> popupAt(int x, int y);
std::optional<TopWindow> topmostWindowAt(int x, int y);
// The titles of a process's managed windows, front first, as the window
// manager stacks them (_NET_CLIENT_LIST_STACKING).
std::vector<std::string> titlesFrontFirst(pid_t pid);
// The screen position a window's window-relative extents count from
// (window_places.h, windowOrigin).
std::optional<std::pair<int, int>> windowOrigin(pid_t pid, const std::string& title,
                                                std::optional<std::pair<int, int>> drawn);

// The window manager's clients (_NET_CLIENT_LIST), one snapshot per run.
bool hasClient(pid_t pid);
bool hasNormalWindow(pid_t pid);
std::vector<pid_t> clientPids();
// The class of one of a process's windows (WM_CLASS), its GtkApplication id.
std::optional<std::string> windowClass(pid_t pid);
std::optional<std::string> applicationId(pid_t pid);

// The primary output's CRTC (XRandR), else the root window.
std::optional<NSScreen> mainScreen();

}  // namespace lnx::x11ws
