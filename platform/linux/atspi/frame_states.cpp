// The registry's applications' top-level windows, with their roles and
// states: which applications have a window and whose window is ACTIVE, for a
// session whose compositor does not say. Asked live (no bulk read of any
// application), in two batches for all applications at once, once a run.
#include <map>

#include "atspi/app_snapshot.h"
#include "atspi/calls.h"
#include "atspi/core.h"
#include "atspi/frame_states.h"
#include "atspi/roles.h"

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
  for (const RegisteredApp& a : apps) asks.push_back(atspi::childrenCall(a.root));
  auto kids = c->batch(asks, callTimeoutMs());
  std::vector<std::pair<pid_t, Ref>> frames;
  for (size_t i = 0; i < kids.size() && i < apps.size(); ++i) {
    std::vector<Ref> tops;
    if (atspi::childrenFieldReply(kids[i], &tops)) continue;
    if (tops.size() > 256) tops.resize(256);
    for (const Ref& r : tops)
      if (!r.empty()) frames.emplace_back(apps[i].pid, r);
  }
  asks.clear();
  for (const auto& [pid, r] : frames) {
    asks.push_back(atspi::roleCall(r));
    asks.push_back(atspi::stateCall(r));
  }
  auto got = c->batch(asks, callTimeoutMs());
  for (size_t k = 0; k < frames.size() && 2 * k + 1 < got.size(); ++k) {
    uint32_t role = kInvalid;
    if (atspi::roleFieldReply(got[2 * k], &role) || !isWindowRole(role)) continue;
    pid_t pid = frames[k].first;
    f.windowed[pid] = true;
    uint64_t states = 0;
    if (atspi::stateFieldReply(got[2 * k + 1], &states)) continue;
    if ((states & (uint64_t{1} << kStateActive)) && (f.active.empty() || f.active.back() != pid))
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
