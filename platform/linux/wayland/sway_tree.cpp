// sway's GET_TREE reply read into windows (wayland/sway_ipc.h). The reply comes from
// a process of this user but is still read with checks: a field of another
// type is as good as absent, and a node that does not read is skipped.
#include <nlohmann/json.hpp>

#include "wayland/sway_ipc.h"

namespace lnx::sway {

namespace {

using json = nlohmann::json;

// Bounds the recursion in visit, so a deeply nested reply cannot exhaust the stack; nodes deeper
// than this are dropped with their children.
constexpr int kMaxDepth = 64;  // far past any real layout

const json* field(const json& n, const char* name) {
  if (!n.is_object()) return nullptr;
  auto it = n.find(name);
  return it == n.end() ? nullptr : &*it;
}

std::string text(const json& n, const char* name) {
  const json* v = field(n, name);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool flag(const json& n, const char* name) {
  const json* v = field(n, name);
  return v && v->is_boolean() && v->get<bool>();
}

std::optional<int64_t> integer(const json& n, const char* name) {
  const json* v = field(n, name);
  if (!v || !v->is_number_integer()) return std::nullopt;
  return v->get<int64_t>();
}

// All four numbers must read and neither side may be negative, else there is no rectangle at all;
// a zero size passes.
std::optional<rows::Rect> rectOf(const json& n, const char* name) {
  const json* r = field(n, name);
  if (!r) return std::nullopt;
  auto x = integer(*r, "x"), y = integer(*r, "y"), w = integer(*r, "width"), h = integer(*r, "height");
  if (!x || !y || !w || !h || *w < 0 || *h < 0) return std::nullopt;
  return rows::Rect{*x, *y, *w, *h};
}

// What visit gathers on its way down. The three window lists stay apart because the walk meets
// windows in tree order, while the stacking order needs each kind together; parseTree joins them.
struct Walk {
  Tree tree;
  std::vector<Window> tiled, floating, fullscreen;
  std::optional<rows::Rect> firstOutput;
  std::optional<rows::Rect> currentOutput;  // the output being walked
};

void visit(const json& n, Walk& w, bool floatingSide, int depth) {
  if (depth > kMaxDepth || !n.is_object()) return;
  std::string type = text(n, "type");
  if (type == "output") {
    if (text(n, "name") == "__i3") return;  // the scratchpad's: hidden windows only
    // Set before the children are walked, since they read it. An output whose rect does not read
    // clears it, so its windows are not placed on the previous output.
    w.currentOutput = rectOf(n, "rect");
    if (!w.firstOutput) w.firstOutput = w.currentOutput;
  }
  auto pid = integer(n, "pid");
  // Only a node with a usable pid is a window. A split container without one falls through, and
  // its children are still walked below.
  if ((type == "con" || type == "floating_con") && pid && *pid > 0 && *pid <= INT32_MAX) {
    Window win;
    win.pid = static_cast<pid_t>(*pid);
    win.title = text(n, "name");
    win.xwayland = text(n, "shell") == "xwayland";
    win.appId = text(n, "app_id");
    if (win.appId.empty())
      if (const json* props = field(n, "window_properties")) win.appId = text(*props, "class");
    win.focused = flag(n, "focused");
    // Recorded before the visibility test, so hidden windows are listed too; a process with
    // several windows appears once for each.
    w.tree.processes.emplace_back(win.pid, win.xwayland);
    auto outer = rectOf(n, "rect"), inner = rectOf(n, "window_rect");
    if (flag(n, "visible") && outer && inner) {
      // window_rect counts from the container's corner: a rect at 100, 200 with a window_rect at
      // 2, 24 puts the content at 102, 224.
      win.content = {outer->x + inner->x, outer->y + inner->y, inner->w, inner->h};
      win.outer = *outer;
      if (win.focused && w.currentOutput) w.tree.focusedOutput = w.currentOutput;
      // A missing mode counts as not fullscreen, and fullscreen wins over floating.
      auto mode = integer(n, "fullscreen_mode");
      (mode && *mode != 0 ? w.fullscreen : floatingSide ? w.floating : w.tiled).push_back(win);
    }
  } else if (flag(n, "focused") && w.currentOutput) {
    w.tree.focusedOutput = w.currentOutput;  // an empty workspace has the focus
  }
  for (const char* list : {"nodes", "floating_nodes"}) {
    const json* kids = field(n, list);
    if (!kids || !kids->is_array()) continue;
    // Floating passes down: windows in the plain nodes of a floating container stay floating.
    bool floating = floatingSide || std::string(list) == "floating_nodes";
    for (const json& k : *kids) visit(k, w, floating, depth + 1);
  }
}

}  // namespace

std::optional<Tree> parseTree(const std::string& reply) {
  // With exceptions turned off, malformed JSON comes back as a discarded value, tested on the next
  // line.
  json root = json::parse(reply, nullptr, false);
  if (root.is_discarded() || !root.is_object() || text(root, "type") != "root") return std::nullopt;
  Walk w;
  visit(root, w, false, 0);
  Tree t = std::move(w.tree);
  for (auto* part : {&w.tiled, &w.floating, &w.fullscreen})
    t.stacked.insert(t.stacked.end(), part->begin(), part->end());
  // Done only after the join, because an index into one of the separate lists would not fit
  // stacked.
  for (size_t k = 0; k < t.stacked.size(); ++k)
    if (t.stacked[k].focused) t.focused = k;
  if (!t.focusedOutput) t.focusedOutput = w.firstOutput;
  return t;
}

std::optional<size_t> windowAt(const Tree& t, int64_t x, int64_t y) {
  std::vector<rows::Rect> outers;
  for (const Window& w : t.stacked) outers.push_back(w.outer);
  auto k = rows::topmostWindowAt(outers, x, y);
  // The same hit test on a list of one asks whether the point is in the content of the window
  // found.
  if (!k || !rows::topmostWindowAt({t.stacked[*k].content}, x, y)) return std::nullopt;
  return k;
}

const Window* windowOf(const Tree& t, pid_t pid, const std::string& title) {
  const Window* first = nullptr;
  const Window* focused = nullptr;
  for (const Window& w : t.stacked) {
    if (w.pid != pid) continue;
    // The walk runs from the bottom, so of two windows with the same title the lower one is
    // returned. An empty title skips this test, or it would pick out an untitled window.
    if (!title.empty() && w.title == title) return &w;
    if (!first) first = &w;
    if (w.focused) focused = &w;
  }
  return focused ? focused : first;
}

std::vector<std::string> titlesFrontFirst(const Tree& t, pid_t pid) {
  std::vector<std::string> out;
  if (t.focused && t.stacked[*t.focused].pid == pid) out.push_back(t.stacked[*t.focused].title);
  // The test comes before the decrement, so the unsigned index never wraps inside the body: three
  // windows give 2, 1, 0, and none gives no pass.
  for (size_t k = t.stacked.size(); k-- > 0;)
    if (t.stacked[k].pid == pid && !(t.focused && k == *t.focused)) out.push_back(t.stacked[k].title);
  return out;
}

}  // namespace lnx::sway
