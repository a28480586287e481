// Mutter's primary monitor from org.gnome.Mutter.DisplayConfig on the
// session bus: which of the Wayland outputs is the main screen under Mutter
// (wl_output does not say). One call, only for the screen.
#include "bus_client.h"
#include "session.h"
#include "wl_outputs.h"

namespace lnx {
bus::Connection* sessionBus();  // atspi_core.cpp
}

namespace lnx::wl {

namespace {
constexpr int kTimeoutMs = 1000;
}

std::optional<std::pair<int64_t, int64_t>> mutterPrimaryOrigin() {
  bus::Connection* c = sessionBus();
  if (!c) return std::nullopt;
  bus::Reply rep = c->call(bus::Message::call(session::kMutterName, "/org/gnome/Mutter/DisplayConfig",
                                              "org.gnome.Mutter.DisplayConfig", "GetCurrentState"),
                           kTimeoutMs);
  if (rep.outcome != bus::Outcome::ok) return std::nullopt;
  // (u serial, a(...) monitors, a(iiduba(ssss)a{sv}) logical monitors, a{sv})
  bus::Reader rd(rep.message);
  rd.u32();
  rd.skip();
  bus::Reader logical = rd.enter(DBUS_TYPE_ARRAY);
  std::optional<std::pair<int64_t, int64_t>> primary;
  for (int n = 0; !logical.atEnd() && logical.ok() && n < 64; ++n) {
    bus::Reader m = logical.enter(DBUS_TYPE_STRUCT);
    int32_t x = m.i32(), y = m.i32();
    m.dbl();
    m.u32();
    bool isPrimary = m.boolean();
    if (m.ok() && isPrimary && !primary) primary = std::make_pair(int64_t{x}, int64_t{y});
  }
  if (!rd.ok()) return std::nullopt;
  return primary;
}

}  // namespace lnx::wl
