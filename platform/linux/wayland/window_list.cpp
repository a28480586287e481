// A compositor's window list read into windows (window_list.h). The reply
// comes from a process of this user but is still read with checks: a field
// of another type is as good as absent, and a window that does not read is
// skipped.
#include "wayland/window_list.h"

#include <nlohmann/json.hpp>

#include <climits>

namespace lnx::wl {

namespace {

using json = nlohmann::json;

constexpr size_t kMaxWindows = 1024;  // far past any real desktop
// 16777216 either way, exclusive; integer applies it to pids as well as to coordinates.
constexpr int64_t kMaxCoordinate = 1 << 24;

const json* field(const json& n, const char* name) {
  if (!n.is_object()) return nullptr;
  auto it = n.find(name);
  return it == n.end() ? nullptr : &*it;
}

bool flag(const json& n, const char* name) {
  const json* v = field(n, name);
  return v && v->is_boolean() && v->get<bool>();
}

// Fractions are accepted and cut toward zero: 10.7 gives 10 and -10.7 gives -10. The range is
// tested on the double, since casting one too large for int64_t is undefined.
std::optional<int64_t> integer(const json& n, const char* name) {
  const json* v = field(n, name);
  if (!v || !v->is_number()) return std::nullopt;
  double d = v->get<double>();
  if (!(d > -kMaxCoordinate && d < kMaxCoordinate)) return std::nullopt;
  return static_cast<int64_t>(d);
}

std::optional<rows::Rect> rectOf(const json& n, const char* name) {
  const json* r = field(n, name);
  if (!r) return std::nullopt;
  auto x = integer(*r, "x"), y = integer(*r, "y"), w = integer(*r, "width"), h = integer(*r, "height");
  if (!x || !y || !w || !h || *w < 0 || *h < 0) return std::nullopt;
  return rows::Rect{*x, *y, *w, *h};
}

}  // namespace

std::optional<sway::Tree> parseWindowList(const std::string& text) {
  json root = json::parse(text, nullptr, false);
  const json* list = root.is_discarded() ? nullptr : field(root, "windows");
  if (!list || !list->is_array()) return std::nullopt;
  sway::Tree t;
  for (const json& n : *list) {
    // Counts the windows that read, hidden ones included; skipped entries do not use up the limit.
    if (t.processes.size() >= kMaxWindows) break;
    auto pid = integer(n, "pid");
    auto frame = rectOf(n, "frame");
    if (!pid || *pid <= 0 || *pid > INT32_MAX || !frame) continue;
    sway::Window w;
    w.pid = static_cast<pid_t>(*pid);
    if (const json* title = field(n, "title"); title && title->is_string()) w.title = title->get<std::string>();
    w.xwayland = flag(n, "x11");
    w.focused = flag(n, "focused");
    // The list gives no separate client area, so both rectangles are the frame.
    w.outer = w.content = *frame;
    w.surface = rectOf(n, "buffer");
    t.processes.emplace_back(w.pid, w.xwayland);
    if (!flag(n, "showing")) continue;
    // Taken before the push, so the size is the index this window is about to get. A focused
    // window that is not showing never gets here.
    if (w.focused) t.focused = t.stacked.size();
    t.stacked.push_back(std::move(w));
  }
  return t;
}

std::pair<int64_t, int64_t> extentsOrigin(const sway::Window& w, std::optional<std::pair<int, int>> drawn) {
  const rows::Rect& f = w.content;
  if (!drawn) return {f.x, f.y};
  auto [dw, dh] = *drawn;
  // Tested before the surface, so a window whose surface is no larger than its frame counts from
  // the frame.
  if (dw == f.w && dh == f.h) return {f.x, f.y};
  if (w.surface && dw == w.surface->w && dh == w.surface->h) return {w.surface->x, w.surface->y};
  int64_t side = f.w - dw;
  // The side border is taken to be as thick as the bottom one, and the rest of the height is the
  // title bar. An 800 by 600 frame with 790 by 570 drawn has side 10, so 5 on the left and 30 - 5
  // = 25 on top. An odd difference, or one past the limits, falls back to the frame's corner.
  if (side >= 0 && side % 2 == 0 && side <= 64 && f.h - dh >= side / 2 && f.h - dh - side / 2 <= 128)
    return {f.x + side / 2, f.y + (f.h - dh - side / 2)};
  return {f.x, f.y};
}

}  // namespace lnx::wl
