// sway's window tree over its i3-compatible IPC socket ($SWAYSOCK): which
// windows are on the screen, where, whose, and which has the focus. One
// GET_TREE round trip per run, only once the socket's peer is seen to run as
// this user (SO_PEERCRED).
//
// Parsing is separate from the socket so the tests can give it trees.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "rect.h"

namespace lnx::sway {

// A window on a visible workspace, in screen coordinates.
struct Window {
  pid_t pid = 0;
  rows::Rect content;   // the client's own area (rect + window_rect): what its extents count from
  rows::Rect outer;     // its container with sway's border (and a floating window's title bar)
  // The whole surface the client draws, shadows included, where the
  // compositor tells it (GNOME Shell, KWin: wayland/window_list.h).
  std::optional<rows::Rect> surface;
  std::string title;    // "name"
  std::string appId;    // app_id (Wayland clients), else the X11 class (XWayland)
  bool xwayland = false;  // "shell": "xwayland": an X11 client, which answers X11 coordinates
  bool focused = false;
};

struct Tree {
  // Bottom first: the tiled windows, then the floating ones in their order,
  // then a fullscreen one. Only windows sway reports visible.
  std::vector<Window> stacked;
  // Every process with a window, hidden ones too (another workspace, a
  // hidden tab, the scratchpad), with whether that is an X11 client.
  std::vector<std::pair<pid_t, bool>> processes;
  std::optional<size_t> focused;  // index into stacked
  // The output of the focused workspace (else the first), in screen
  // coordinates; none when the tree names no output.
  std::optional<rows::Rect> focusedOutput;
};

// A GET_TREE reply's JSON. Nothing for what does not read as sway's tree.
std::optional<Tree> parseTree(const std::string& json);

// The tree of this run's sway, asked once and kept; nothing without sway,
// when the socket's peer is not this user, or when it does not answer in
// time.
const std::optional<Tree>& tree();

// The window at a point: the topmost whose container holds it, when the
// point is in that window's own area (over sway's border or title bar it is
// no client's, and no window below counts either).
std::optional<size_t> windowAt(const Tree& t, int64_t x, int64_t y);

// The window of a process that is on the screen: the one titled `title`,
// else its focused one, else its first.
const Window* windowOf(const Tree& t, pid_t pid, const std::string& title);

// The titles of a process's windows on the screen, front first: the
// focused one, then the rest from the top of the stacking order (a
// floating dialog above the tiled window it belongs to).
std::vector<std::string> titlesFrontFirst(const Tree& t, pid_t pid);

}  // namespace lnx::sway
