// The windows of a compositor that answers them as a list (GNOME Shell
// through the project's extension, KWin through a script of the backend's):
// one JSON object, {"windows": [...]}, bottom of the stacking order first,
// each window {"pid", "title", "focused", "showing", "x11", "frame":
// {x, y, width, height}, "buffer": {...}}. Read into sway's Tree, so that
// the rest of the backend asks one shape whichever compositor told it.
//
// Parsing is separate from asking, so the tests give it lists.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "wayland/sway_ipc.h"

namespace lnx::wl {

// Nothing for what does not read as such a list; a window that does not
// read is skipped. Only showing windows are stacked; every window's process
// is listed.
std::optional<sway::Tree> parseWindowList(const std::string& json);

// Where a window's own extents count from: a toolkit that reports its frame
// at the size of the whole surface (GTK 3 drawing its shadows) counts from
// the surface's corner; one that reports the frame's size (GTK 4, Firefox)
// from the frame's; one smaller than the frame by a border on the sides and
// the bottom and a title bar on top (a client drawing its own decorations
// inside its frame, Qt 5 under GNOME) from inside them. Else the frame's.
// `drawn`: the window's own size as its toolkit reports it.
std::pair<int64_t, int64_t> extentsOrigin(const sway::Window& w, std::optional<std::pair<int, int>> drawn);

// The compositor's window list for this run (GNOME Shell's extension, KWin's
// script), asked once and kept; nothing where neither answers.
const std::optional<sway::Tree>& listedWindows();

// The compositor's own process (the Wayland socket's peer): a desktop shell
// that is its own compositor (GNOME Shell) registers on the accessibility
// bus, but no user switches to it.
std::optional<pid_t> compositorPid();

}  // namespace lnx::wl
