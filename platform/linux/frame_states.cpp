// The registry's applications' top-level windows, with their roles and
// states: which applications have a window and whose window is ACTIVE, for a
// session whose compositor does not say. Asked live (no bulk read of any
// application), in two batches for all applications at once, once a run.
#include <map>

#include "linux.h"

namespace lnx {

namespace {

struct Frames {
  std::map<pid_t, bool> windowed;  // pid: has a frame, dialog or window
  std::vector<pid_t> active;       // pids with an ACTIVE one, registry order
};

Frames scan() {
  Frames f;
  bus::Connection* c = a11yBus();
  if (!c) return f;
  const auto& apps = registry();
  std::vector<bus::Message> asks;
  for (const RegisteredApp& a : apps) asks.push_back(method(a.root, "org.a11y.atspi.Accessible", "GetChildren"));
  auto kids = c->batch(asks, callTimeoutMs());
  std::vector<std::pair<pid_t, Ref>> frames;
  for (size_t i = 0; i < kids.size() && i < apps.size(); ++i) {
    if (kids[i].outcome != bus::Outcome::ok) continue;
    bus::Reader rd(kids[i].message);
    bus::Reader arr = rd.enter(DBUS_TYPE_ARRAY);
    for (int n = 0; !arr.atEnd() && arr.ok() && n < 256; ++n) {
      Ref r = readRef(arr);
      if (arr.ok() && !r.empty()) frames.emplace_back(apps[i].pid, r);
    }
  }
  asks.clear();
  for (const auto& [pid, r] : frames) {
    asks.push_back(method(r, "org.a11y.atspi.Accessible", "GetRole"));
    asks.push_back(method(r, "org.a11y.atspi.Accessible", "GetState"));
  }
  auto got = c->batch(asks, callTimeoutMs());
  for (size_t k = 0; k < frames.size() && 2 * k + 1 < got.size(); ++k) {
    const bus::Reply& role = got[2 * k];
    const bus::Reply& state = got[2 * k + 1];
    if (role.outcome != bus::Outcome::ok) continue;
    bus::Reader rr(role.message);
    uint32_t r = rr.u32();
    if (!rr.ok() || !isWindowRole(r)) continue;
    pid_t pid = frames[k].first;
    f.windowed[pid] = true;
    if (state.outcome != bus::Outcome::ok) continue;
    bus::Reader sr(state.message);
    bus::Reader words = sr.enter(DBUS_TYPE_ARRAY);
    uint32_t low = words.atEnd() ? 0 : words.u32();
    if (sr.ok() && (low & (1u << kStateActive)) &&
        (f.active.empty() || f.active.back() != pid))
      f.active.push_back(pid);
  }
  return f;
}

const Frames& frames() {
  static const Frames f = scan();
  return f;
}

}  // namespace

std::optional<pid_t> activeFrameOwner() {
  const auto& a = frames().active;
  // Two applications that both call a frame active tell nothing.
  for (pid_t p : a)
    if (p != a.front()) return std::nullopt;
  if (a.empty()) return std::nullopt;
  return a.front();
}

bool hasFrame(pid_t pid) {
  auto it = frames().windowed.find(pid);
  return it != frames().windowed.end() && it->second;
}

}  // namespace lnx
