// One libwayland connection to the session's socket, its peer checked to run
// as this user, and round trips that each end at a deadline (libwayland's
// own round trip waits without end for a compositor that stopped
// answering). Shared by the outputs' reading and the virtual keyboard.
#pragma once

#include <cstdint>
#include <string>

struct wl_display;

namespace lnx::wl {

// CLOCK_MONOTONIC in milliseconds, for the deadlines.
int64_t monotonicMs();

// A connection to this session's Wayland socket; null outside a Wayland
// session or when the socket's peer is not ours.
wl_display* connectSession();

// A round trip that gives up at `deadline` (monotonicMs): false then, or when
// the connection fails (a protocol error: the compositor refused a request).
bool roundTrip(wl_display* d, int64_t deadline);

// An XKB keymap in a sealed memory file, with its NUL, as the virtual
// keyboard protocol passes it; -1 when the file cannot be made.
int keymapFd(const std::string& keymap);

}  // namespace lnx::wl
