// Posting keys under Mutter (GNOME), which offers clients no virtual
// keyboard: a remote-desktop session of org.gnome.Mutter.RemoteDesktop on
// the session bus, made for one stroke and stopped at its end. Mutter adds
// a virtual keyboard to the seat while the session runs; the keys go to the
// focused window. GNOME Shell shows its screen-sharing indicator while a
// session exists, so none outlives the stroke. Internal to platform/linux;
// docs/linux.md ("Input on Wayland").
#pragma once

#include <cstdint>

#include "platform.h"

namespace lnx::mutterrd {

// Whether the session bus has Mutter's remote-desktop service (one call).
bool available();

// The stroke (evdev/key_stroke.h) with Linux key codes, through a session of its
// own: made, started, the keys, stopped. False when any call failed; the
// session is stopped whatever happened once it was made.
bool stroke(uint16_t code, CGEventFlags flags);

}  // namespace lnx::mutterrd
