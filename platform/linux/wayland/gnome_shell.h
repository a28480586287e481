// GNOME Shell's windows through the project's shell extension
// (platform/linux/gnome-shell-extension): one call on the session bus,
// answered by the shell itself for programs of its own user. Nothing where
// the extension is not turned on (bare Mutter, a shell without it): then
// nothing tells where windows are, as before.
#pragma once

#include <optional>
#include <string>

#include "bus/client.h"

namespace lnx::gnome {

inline constexpr const char* kShellName = "org.gnome.Shell";
inline constexpr const char* kWindowsPath = "/io/github/deskhand/Windows";
inline constexpr const char* kWindowsIface = "io.github.deskhand.Windows";

bus::Message windowsCall();
// The reply's JSON text (window_list.h), when it is one string.
std::optional<std::string> windowsReply(const bus::Reply& rep);

// The extension's answer on this run's session bus, asked once.
std::optional<std::string> windowList();

}  // namespace lnx::gnome
