// Posting keys in a Wayland session, where XTest reaches only XWayland's
// clients: the compositor's virtual keyboard where it offers one (wlroots'
// zwp_virtual_keyboard_manager_v1: sway), else KWin's fake input where KWin
// grants it (wayland/kwin_fake_input.h), else a uinput device where this
// process may open /dev/uinput, else Mutter's remote desktop
// (wayland/mutter_remote_desktop.h); wayland/virtual_keyboard.h and
// evdev/uinput_post.h are the first two. Each posts a whole stroke at once (the
// modifiers, the key, their releases), so no end of the process leaves a
// key held. Internal to platform/linux; docs/linux.md ("Input on Wayland").
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "platform.h"

namespace lnx::wlpost {

enum class Route { none, virtualKeyboard, uinput, remoteDesktop, fakeInput };

// The way keys can be posted in this session, found once per run.
Route route();

// Presses the modifiers the flags ask for (by the convention), the key,
// then releases the key and the modifiers; `code` is a Linux key code.
// False when nothing could be sent.
bool stroke(uint16_t code, CGEventFlags flags);

// A keyboard event as CGEventPost (`onlyTo` empty) and CGEventPostToPid
// post it: the stroke at the key-down, to the focused window; with
// `onlyTo`, only while that process's window has the focus, else nothing.
void post(const CGEventRef& event, std::optional<pid_t> onlyTo);

}  // namespace lnx::wlpost
