// Posting keys in a Wayland session (wayland_post.h): the first way the
// session offers, found once per run.
#include "wayland_post.h"

#include "evdev/keys.h"
#include "evdev/uinput_post.h"
#include "event.h"
#include "session.h"
#include "wayland/kwin_fake_input.h"
#include "wayland/mutter_remote_desktop.h"
#include "wayland/virtual_keyboard.h"
#include "window_places.h"

namespace lnx::wlpost {

Route route() {
  static const Route r = [] {
    if (!session::current().wayland()) return Route::none;
    // A compositor that offers the keyboard but refuses ours leaves uinput.
    // KWin offers no virtual keyboard: its fake input first, without a
    // connection (a round trip there took 50-70 ms) to look for one.
    bool kwin = session::current().compositor == session::Compositor::kwin;
    if (kwin && kwinfake::available()) return Route::fakeInput;
    if (!kwin && vkbd::available()) return Route::virtualKeyboard;
    if (evdev::uinputAvailable()) return Route::uinput;
    if (session::current().compositor == session::Compositor::mutter && mutterrd::available())
      return Route::remoteDesktop;
    return Route::none;
  }();
  return r;
}

bool stroke(uint16_t code, CGEventFlags flags) {
  switch (route()) {
    case Route::none: return false;
    case Route::uinput: return evdev::uinputStroke(code, flags);
    case Route::remoteDesktop: return mutterrd::stroke(code, flags);
    case Route::virtualKeyboard: return vkbd::stroke(code, flags);
    case Route::fakeInput: return kwinfake::stroke(code, flags);
  }
  return false;
}

void post(const CGEventRef& event, std::optional<pid_t> onlyTo) {
  // The whole stroke goes with the key-down; its key-up has nothing left to do.
  if (!event || event->type != kCGEventKeyDown) return;
  auto vk = static_cast<CGKeyCode>(CGEventGetIntegerValueField(event, kCGKeyboardEventKeycode));
  std::optional<uint16_t> code = evdev::codeOfNative(vk);
  if (!code) return;
  // Only while the process's window has the focus: a compositor has no way
  // to send keys to a window in the back.
  if (onlyTo && lnx::activeWindowPid() != *onlyTo) return;
  stroke(*code, event->flags);
}

}  // namespace lnx::wlpost
