// Session detection's rules: what an environment and the session bus's names
// say. No reads here (session_env.cpp reads this process's), so they are
// unit-tested over a table of environments.
#include "session.h"

#include <algorithm>

namespace lnx::session {

namespace {

// Absent and empty count alike, and a true result is what lets the callers take front() or back()
// of the string.
bool given(const std::optional<std::string>& v) { return v && !v->empty(); }

}  // namespace

const char* compositorName(Compositor c) {
  switch (c) {
    case Compositor::none: return "none";
    case Compositor::sway: return "sway";
    case Compositor::mutter: return "mutter";
    case Compositor::kwin: return "kwin";
    case Compositor::other: return "other";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new one lacks a case.
  return "other";
}

std::optional<std::string> waylandSocketPath(const Environment& env) {
  if (!given(env.waylandDisplay)) return std::nullopt;
  const std::string& name = *env.waylandDisplay;
  if (name.front() == '/') return name;
  // A relative directory gives no path, so whatever is returned is absolute, as connectChecked()
  // requires.
  if (!given(env.xdgRuntimeDir) || env.xdgRuntimeDir->front() != '/') return std::nullopt;
  std::string dir = *env.xdgRuntimeDir;
  // "/run/user/1000" and "wayland-0" give "/run/user/1000/wayland-0", with or without a slash at
  // the directory's end.
  if (dir.back() != '/') dir += '/';
  return dir + name;
}

Session detect(const Environment& env, bool waylandSocketExists, const std::vector<std::string>& busNames) {
  Session s;
  if (given(env.display)) s.xDisplay = *env.display;
  auto socket = waylandSocketPath(env);
  // xDisplay is already set here, so a stale WAYLAND_DISPLAY still leaves a usable X11 session
  // with compositor none.
  if (!socket || !waylandSocketExists) return s;
  s.waylandSocket = *socket;
  auto owned = [&](const char* name) { return std::find(busNames.begin(), busNames.end(), name) != busNames.end(); };
  // Comes before the bus names because current() passes none when SWAYSOCK is set.
  if (given(env.swaySock) && env.swaySock->front() == '/') {
    s.swaySock = *env.swaySock;
    s.compositor = Compositor::sway;
  } else if (owned(kMutterName)) {
    s.compositor = Compositor::mutter;
  } else if (owned(kKWinName)) {
    s.compositor = Compositor::kwin;
  } else {
    s.compositor = Compositor::other;
  }
  return s;
}

}  // namespace lnx::session
