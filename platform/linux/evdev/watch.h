// Input devices read straight from the kernel (/dev/input/event*), where
// a Wayland session lets this process read them (the `input` group): the
// monitors' events and the key state. Compositors give clients no way to
// watch other clients' input. Internal to platform/linux.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform.h"

namespace lnx::evdev {

// Whether some input device can be read now.
bool readable();

// Adds every readable device, and those that appear later, to the run
// loop, once; false when none could be opened.
bool startWatching();

// Key state over the readable devices: the hardware state leaves out
// devices a process made (uinput), the combined session state counts
// every device. Nothing when no device can be read.
std::optional<bool> keyDown(CGEventSourceStateID state, CGKeyCode vk);
std::optional<CGEventFlags> flagsDown(CGEventSourceStateID state);

}  // namespace lnx::evdev
