// KWin's windows, from KWin itself: a script of the backend's, loaded
// through KWin's Scripting interface on the session bus (org.kde.KWin
// /Scripting), reads workspace.clientList() and calls back, on the same
// bus, a name this process owns for the moment with the list as JSON
// (window_list.h). The script is a file in $XDG_RUNTIME_DIR (KWin loads
// scripts from files), removed with the script once answered. Measured
// on KWin 5.27: about 5 ms.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace lnx::kwin {

// The script's text: it calls `replyName` (io.github.deskhand.Windows.Take).
std::string windowScript(const std::string& replyName);

// The window list's JSON, asked once; nothing when KWin does not answer.
std::optional<std::string> windowList();

}  // namespace lnx::kwin
