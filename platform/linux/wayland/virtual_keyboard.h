// The compositor's virtual keyboard (wlroots' zwp_virtual_keyboard_manager_v1:
// sway), one of the ways of posting in a Wayland session (wayland_post.h).
#pragma once

#include <cstdint>

#include "platform.h"

namespace lnx::vkbd {

// Whether the compositor offers a virtual keyboard and took ours (its
// connection made once per run, kept open).
bool available();
// The whole stroke: the modifiers the flags ask for (by the convention), the
// key, their releases, ended by a round trip; `code` is a Linux key code.
bool stroke(uint16_t code, CGEventFlags flags);

}  // namespace lnx::vkbd
