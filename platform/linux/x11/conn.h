// Connections to the X server that never hang and never end the process.
//
// Xlib waits without end for a server that stopped answering, prints and
// exits on a protocol error (a window gone between two requests) and exits
// when the connection breaks. Here every connection is opened within a
// bound, protocol errors are ignored (the call's own status says "absent"),
// and every call that may wait runs inside `bounded`: when the server does
// not answer within the bound or the connection breaks, the section returns
// false and the X server counts as gone for the rest of the process, so
// each later section answers false at once.
#pragma once

#include <X11/Xlib.h>
#include <setjmp.h>

#include <optional>
#include <string>
#include <vector>

namespace lnx::x11 {

// How long one section may wait for the X server.
inline constexpr double kBoundSeconds = 1.5;

// A new connection to $DISPLAY, within the bound; null without a server, or
// once the server counts as gone.
Display* openDisplay();

// The connection the workspace and posting share, opened on first use.
Display* sharedDisplay();

// Whether the X server answered every section so far.
bool serverAlive();

// Window properties, read inside a section; empty or absent when the window
// or the property is gone (or the server is).
std::vector<unsigned long> property32(Display* dpy, Window w, const char* name, Atom type);
std::optional<std::string> propertyText(Display* dpy, Window w, const char* name);

namespace detail {
struct Section {
  sigjmp_buf env;
};
// Starts the bound of an outermost section; false when the server is gone.
bool enter(Section* s);
void leave(Section* s);
void failed(Section* s);
bool inSection();
}  // namespace detail

// Runs `f` (Xlib calls) within the bound. False when the server is gone or
// went during `f`; `f` then did not finish (its locals' destructors did not
// run: keep only plain values in it). Sections nest: the outermost owns the
// bound.
template <typename F>
bool bounded(F&& f) {
  if (!serverAlive()) return false;
  if (detail::inSection()) {
    f();
    return true;
  }
  detail::Section s;
  if (!detail::enter(&s)) return false;
  if (sigsetjmp(s.env, 0) != 0) {
    detail::failed(&s);
    return false;
  }
  f();
  detail::leave(&s);
  return true;
}

}  // namespace lnx::x11
