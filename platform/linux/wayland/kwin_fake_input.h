// Posting keys under KWin through its fake input (org_kde_kwin_fake_input,
// plasma-wayland-protocols' fake-input.xml), which KWin offers only to a
// program a desktop file names with
// X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input (KService's cache;
// packaging/: strokecaster's). Keys go to the focused window as Linux key
// codes; KWin keeps the modifiers' state itself.
#pragma once

#include <cstdint>

#include "platform.h"

namespace lnx::kwinfake {

// Whether KWin offers this process its fake input (one connection, one
// round trip; kept for the stroke).
bool available();

// The stroke (key_stroke.h) through it, ended by a round trip. False when
// the fake input is not offered or the connection failed.
bool stroke(uint16_t code, CGEventFlags flags);

}  // namespace lnx::kwinfake
