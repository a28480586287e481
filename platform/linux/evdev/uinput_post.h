// Posting through uinput (evdev/uinput_post.cpp), one of the ways of a
// Wayland session (wayland_post.h): whether /dev/uinput opens for writing, and a
// stroke through a device of ours named for this process.
#pragma once

#include <cstdint>

#include "platform.h"

namespace lnx::evdev {

bool uinputAvailable();
bool uinputStroke(uint16_t code, CGEventFlags flags);

}  // namespace lnx::evdev
