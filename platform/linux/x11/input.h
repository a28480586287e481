// Input on X11 (the event records: event.h): the table between native virtual key
// codes and X keysyms, and the modifier convention. Internal to
// platform/linux; docs/linux.md ("Input on X11") describes the whole side.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

#include "event.h"
#include "platform.h"

namespace lnx::x11 {

// ---- keys (x11/keys.cpp)

// One key: its native virtual key code, the keysym it carries unshifted on
// a US layout, and the X keycode of that key position with the evdev rules
// (the usual keycodes of X servers today).
struct KeyName {
  CGKeyCode vk;
  KeySym sym;
  KeyCode position;
};
const std::vector<KeyName>& keyTable();

// The keycode that posts `vk` on the live keymap: the key that carries its
// keysym, else its US key position when the keymap has that keycode; 0
// when neither.
KeyCode keycodeOf(Display* dpy, CGKeyCode vk);

// The native code of an X keycode, from its unshifted keysym; keys the table
// does not know get 0x100 + their keycode, above every native code.
int64_t nativeCodeOf(Display* dpy, KeyCode keycode);

// The modifier convention: the Control key stands for Command, Super for
// Control, Alt for Option, Shift for Shift; Caps Lock is the Caps Lock flag.
// The flag a modifier keysym stands for, or 0 for any other keysym.
CGEventFlags flagOfModifier(KeySym sym);
// The keysym pressed to post one of the four modifier flags.
KeySym modifierKeysymOf(CGEventFlags flag);
// The four modifier flags, in the order they are pressed.
inline constexpr CGEventFlags kPostedModifiers[] = {kCGEventFlagMaskCommand, kCGEventFlagMaskControl,
                                                   kCGEventFlagMaskAlternate, kCGEventFlagMaskShift};
inline constexpr CGEventFlags kCapsLockFlag = 0x10000;

// The flags of the keys down in a keymap vector (XQueryKeymap's 32 bytes).
CGEventFlags flagsOfKeymap(Display* dpy, const char keys[32]);

// ---- shared by posting and watching (x11/input.cpp)

// A process that posts through XTest marks itself on the root window with
// this property (an XID of its own connection) while its keys are down, so
// that a watcher can ask the X server, through X-Resource, which process
// that is.
inline constexpr const char* kPosterProperty = "_DESKHAND_XTEST_POSTER";
// XTest input whose poster the X server cannot name: kUnknownPosterPid (event.h).

// Whether an input device is one of the XTEST slaves (the devices that carry
// synthetic input), from its "XTEST Device" property.
bool isXTestDevice(Display* dpy, int deviceId);

// The process id of the client that owns an XID, through X-Resource; 0 when
// the server cannot tell.
pid_t pidOfClient(Display* dpy, XID xid);

// ---- what input.cpp asks of X11 in an X11 session (x11/input.cpp)

// Whether keys can be posted: the X server is there and has XTest.
bool canPost();
// Posts a keyboard event through XTest to the focused window.
void post(const CGEventRef& event);
// Posts a keyboard event to a process: through XTest while its window has
// the keyboard focus, else sent to its top-most window.
void postToPid(pid_t pid, const CGEventRef& event);
// Seconds since the last input of a type (NAN without the X server).
double secondsSinceLastEvent(CGEventType type);
// Whether a key is down, and the modifier flags down, in a state's keymap.
bool keyState(CGEventSourceStateID state, CGKeyCode key);
CGEventFlags flagsState(CGEventSourceStateID state);
// Whether input can be watched: the X server is there with XInput 2.
bool canListen();

}  // namespace lnx::x11
