// Mutter's primary monitor from org.gnome.Mutter.DisplayConfig on the
// session bus: which of the Wayland outputs is the main screen under Mutter
// (wl_output does not say). One call, only for the screen.
#include "bus/client.h"
#include "bus/desktop_calls.h"
#include "wayland/outputs.h"

namespace lnx {
bus::Connection* sessionBus();  // atspi/core.cpp
}

namespace lnx::wl {

std::optional<std::pair<int64_t, int64_t>> mutterPrimaryOrigin() {
  bus::Connection* c = sessionBus();
  if (!c) return std::nullopt;
  auto monitors = desktop::displayState(*c);
  if (!monitors) return std::nullopt;
  for (const desktop::LogicalMonitor& m : *monitors)
    if (m.primary) return std::make_pair(int64_t{m.x}, int64_t{m.y});
  return std::nullopt;
}

}  // namespace lnx::wl
