// The application snapshot: one bulk read per application, live calls for
// the rest, each batch sent at once.
#include "atspi/app_snapshot.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <set>
#include <unordered_map>

#include "bus/cache_items.h"

namespace lnx {

namespace {

struct AppState {
  bool bulkAsked = false;
  bool bulkDeferred = false;  // a large application's menu bar is being read live
  bool sized = false;         // its size was counted (deferBulkIfLarge)
};

std::map<std::string, AppState>& apps() {
  static auto* m = new std::map<std::string, AppState>();
  return *m;
}

// Paths of one application share a long prefix and differ in their last
// bytes, and most objects belong to one or two applications: the hash
// mixes the path's last 16 bytes, the bus name's last 8 and both lengths,
// a few instructions where hashing both strings whole took a hundred (the
// map is asked thousands of times a walk); equal hashes are told apart by
// the comparison.
uint64_t tailWord(const std::string& s, size_t back) {
  uint64_t w = 0;
  if (s.size() >= back) std::memcpy(&w, s.data() + s.size() - back, 8);
  else if (s.size() > back - 8) std::memcpy(&w, s.data(), s.size() - (back - 8));
  return w;
}

struct RefHash {
  size_t operator()(const Ref& r) const {
    uint64_t h = tailWord(r.path, 8) * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) ^ (tailWord(r.path, 16) * 0xC2B2AE3D27D4EB4Full);
    h ^= (h >> 31) ^ (tailWord(r.bus, 8) * 0x165667B19E3779F9ull);
    h ^= (r.path.size() << 40) ^ (r.bus.size() << 52);
    return static_cast<size_t>(h ^ (h >> 32));
  }
};

// Node references stay valid as the map grows (it is node-based).
std::unordered_map<Ref, Node, RefHash>& nodes() {
  static auto* m = new std::unordered_map<Ref, Node, RefHash>();
  return *m;
}

// What the bulk says about each object; a field a live reply already gave
// (it is newer) is kept.
void applyBulk(const std::string& bus, const std::vector<CacheItem>& items) {
  std::map<std::string, std::vector<std::pair<int32_t, std::string>>> kids;  // parent path -> (index, path)
  for (const CacheItem& it : items) {
    if (it.object.bus != bus) continue;  // an application answers for itself only
    Node& n = node(it.object);
    auto set = [&](uint32_t f, auto apply) {
      if (!(n.have & f)) {
        apply();
        n.have |= f;
        n.failed.erase(f);
      }
    };
    set(kRole, [&] { n.role = it.role; });
    set(kName, [&] { n.name = it.name; });
    set(kDescription, [&] { n.description = it.description; });
    set(kStates, [&] { n.states = it.states; });
    set(kInterfaces, [&] { n.interfaces = it.interfaces; });
    if (!it.parent.path.empty() && it.parent.path != it.object.path)
      set(kParent, [&] { n.parent = it.parent; });
    if (it.childList) {
      set(kChildren, [&] { n.children = *it.childList; });
    } else if (it.childCount == 0 && it.object.path != kRootPath) {
      // GTK 4's bulk gives the application itself no children, whatever
      // windows it has: an application's child list is asked live.
      set(kChildren, [&] { n.children.clear(); });
    }
    if (it.parent.bus == bus && it.parent.path != it.object.path)
      kids[it.parent.path].emplace_back(it.index, it.object.path);
  }
  // Children from the items' indices, where an object lists every child
  // with its index (GTK leaves some at -1: those come from live calls).
  for (const CacheItem& it : items) {
    if (it.object.bus != bus || it.childList || it.childCount <= 0) continue;
    Node& n = node(it.object);
    if (n.have & kChildren) continue;
    auto found = kids.find(it.object.path);
    if (found == kids.end() || found->second.size() != static_cast<size_t>(it.childCount)) continue;
    auto sorted = found->second;
    std::sort(sorted.begin(), sorted.end());
    bool complete = true;
    for (size_t i = 0; i < sorted.size(); ++i) complete = complete && sorted[i].first == static_cast<int32_t>(i);
    if (!complete) continue;
    n.children.clear();
    for (const auto& [index, path] : sorted) n.children.push_back(Ref{bus, path});
    n.have |= kChildren;
  }
}

constexpr double kBulkGraceSeconds = 2.0;

pid_t pidOfBus(const std::string& bus) {
  for (const RegisteredApp& a : registry())
    if (a.root.bus == bus) return a.pid;
  return 0;
}

// The CPU time a process has used (utime + stime, clock ticks), from
// /proc/<pid>/stat; nothing when it cannot be read.
std::optional<uint64_t> cpuTicksOf(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  size_t close = line.rfind(')');  // the name may hold spaces and parentheses
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  uint64_t utime = 0, stime = 0;
  // Fields after the name: state (3) ... utime (14), stime (15).
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  if (!rest) return std::nullopt;
  return utime + stime;
}

bool isApplicationBus(const std::string& dest) {
  if (dest.empty() || dest == DBUS_SERVICE_DBUS) return false;
  for (const RegisteredApp& a : registry())
    if (a.root.bus == dest) return true;
  return false;
}

// The bulk read of an application, sent ahead of the first live call to it
// and taken whenever its reply comes (it comes before the replies to what
// was sent after it). A bulk that fails or comes late leaves the live calls
// to answer.
void askBulk(bus::Connection* c, const std::string& dest) {
  AppState& a = apps()[dest];
  if (a.bulkAsked || a.bulkDeferred || !isApplicationBus(dest)) return;
  a.bulkAsked = true;
  uint32_t serial = c->send(atspi::getItemsCall(dest));
  if (!serial) return;
  c->keepLate(serial, [dest](bus::Reply r) {
    if (r.outcome != bus::Outcome::ok) return;
    std::vector<CacheItem> items;
    if (parseCacheItems(r.message, &items)) applyBulk(dest, items);
  });
}

bus::Message fieldCall(const Ref& r, uint32_t f) {
  switch (f) {
    case kRole: return atspi::roleCall(r);
    case kName: return atspi::nameCall(r);
    case kDescription: return atspi::descriptionCall(r);
    case kStates: return atspi::stateCall(r);
    case kChildren: return atspi::childrenCall(r);
    case kInterfaces: return atspi::interfacesCall(r);
    case kParent: return atspi::parentCall(r);
    default: return {};
  }
}

// A live reply into the node: its status (kAXErrorFailure where it does
// not read as asked).
AXError applyField(Node& n, uint32_t f, const bus::Reply& rep) {
  switch (f) {
    case kRole: return atspi::roleFieldReply(rep, &n.role);
    case kName: return atspi::nameFieldReply(rep, &n.name);
    case kDescription: return atspi::nameFieldReply(rep, &n.description);
    case kStates: return atspi::stateFieldReply(rep, &n.states);
    case kChildren: return atspi::childrenFieldReply(rep, &n.children);
    case kInterfaces: return atspi::interfacesFieldReply(rep, &n.interfaces);
    case kParent: return atspi::parentFieldReply(rep, &n.parent);
    default: return statusOf(rep.outcome) ? statusOf(rep.outcome) : kAXErrorFailure;
  }
}

}  // namespace

Node& node(const Ref& r) { return nodes()[r]; }

AXError fieldStatus(const Ref& r, uint32_t field) {
  Node& n = node(r);
  if (n.have & field) return kAXErrorSuccess;
  auto it = n.failed.find(field);
  return it == n.failed.end() ? kAXErrorCannotComplete : it->second;
}

namespace {

// A write's patience (WritePatience): one at a time, for one application.
struct Patience {
  std::string bus;
  pid_t pid = 0;
  uint64_t started = 0, cap = 0;
  uint64_t stalled = 0;  // nanoseconds waited while the application did no work
  uint64_t lastCheck = 0;
  std::optional<uint64_t> lastCpu;
  bool spent = false;

  // Asked when a call's deadline passed: another slice while the
  // application works on what it was sent, or while it has not been still
  // for kStall in all; nothing past the cap.
  int more() {
    uint64_t now = monotonicNanos();
    std::optional<uint64_t> cpu = cpuTicksOf(pid);
    bool working = cpu && lastCpu && *cpu > *lastCpu;
    if (!working) stalled += now - lastCheck;
    lastCpu = cpu, lastCheck = now;
    if (stalled >= WritePatience::kStallNanos || now - started >= cap) {
      spent = true;
      return 0;
    }
    return kSliceMs;
  }
  static constexpr int kSliceMs = 250;
};

std::optional<Patience>& patience() {
  static auto* p = new std::optional<Patience>();
  return *p;
}

}  // namespace

WritePatience::WritePatience(const std::string& bus, size_t bytes) {
  Patience p;
  p.bus = bus;
  p.pid = pidOfBus(bus);
  p.started = monotonicNanos();
  p.cap = kStallNanos + static_cast<uint64_t>(bytes) * kBusyNanosPerByte;
  patience() = p;
}

WritePatience::~WritePatience() { patience().reset(); }

bool WritePatience::spent() { return patience() && patience()->spent; }

std::vector<bus::Reply> calls(const std::vector<bus::Message>& msgs) {
  bus::Connection* c = a11yBus();
  if (!c) return std::vector<bus::Reply>(msgs.size());
  for (const bus::Message& m : msgs)
    if (m) askBulk(c, m.destination());
  std::optional<Patience>& p = patience();
  if (!p || std::none_of(msgs.begin(), msgs.end(), [&](const bus::Message& m) { return m.destination() == p->bus; }))
    return c->batch(msgs, callTimeoutMs());
  if (p->spent) {
    // Still for too long: nothing more is queued behind what it has not
    // taken yet.
    std::vector<bus::Reply> none(msgs.size());
    for (bus::Reply& r : none) r.outcome = bus::Outcome::timeout;
    return none;
  }
  p->lastCheck = monotonicNanos();
  p->lastCpu = cpuTicksOf(p->pid);
  return c->batch(msgs, std::min(callTimeoutMs(), Patience::kSliceMs), [&] { return p->more(); });
}

bus::Reply call(const bus::Message& m) { return calls({m}).front(); }

AXError fetch(const std::vector<Ref>& refs, uint32_t fields) {
  std::vector<std::pair<Ref, uint32_t>> wanted;
  wanted.reserve(refs.size());
  for (const Ref& r : refs) wanted.emplace_back(r, fields);
  return fetchEach(wanted);
}

AXError fetchEach(const std::vector<std::pair<Ref, uint32_t>>& wanted) {
  if (!a11yBus()) return unreachableStatus();
  // Ask the bulk first where a node's application was never read: what it
  // holds is then not asked live. The bulk's reply comes before the replies
  // to anything sent after it, so the application's role, asked right behind
  // it, is the cheapest wait for it that keeps the call's timeout (not a
  // Ping: GDBus answers those from another thread, out of order). An
  // application that answers neither within the timeout fails this fetch
  // (-25204) and costs no second timeout now; later fetches ask it live,
  // and a late bulk still counts.
  std::set<std::string> silent;
  {
    bus::Connection* c = a11yBus();
    std::vector<std::string> fresh;
    for (const auto& [r, fields] : wanted)
      if (!apps()[r.bus].bulkAsked && !apps()[r.bus].bulkDeferred && isApplicationBus(r.bus) &&
          std::find(fresh.begin(), fresh.end(), r.bus) == fresh.end())
        fresh.push_back(r.bus);
    if (!fresh.empty()) {
      std::vector<std::optional<uint64_t>> cpu;
      for (const std::string& b : fresh) {
        cpu.push_back(cpuTicksOf(pidOfBus(b)));
        askBulk(c, b);
      }
      auto waitFor = [](const std::string& b) { return atspi::roleCall(Ref{b, kRootPath}); };
      std::vector<bus::Message> waits;
      for (const std::string& b : fresh) waits.push_back(waitFor(b));
      uint64_t started = monotonicNanos();
      std::vector<bus::Reply> got = c->batch(waits, callTimeoutMs());
      for (size_t i = 0; i < got.size(); ++i) {
        // A big application can take longer for its bulk than a short call
        // timeout (LibreOffice: 250-540 ms). While its CPU clock runs it is
        // working on it, not hung: wait on, a timeout at a time, up to
        // kBulkGrace (never past the timeout when that is longer).
        double cap = std::max(callTimeout(), std::min(4 * callTimeout(), kBulkGraceSeconds));
        pid_t pid = pidOfBus(fresh[i]);
        while (got[i].outcome == bus::Outcome::timeout &&
               static_cast<double>(monotonicNanos() - started) / 1e9 < cap) {
          auto now = cpuTicksOf(pid);
          if (!now || !cpu[i] || *now <= *cpu[i]) break;  // no work done: hung
          cpu[i] = now;
          double left = cap - static_cast<double>(monotonicNanos() - started) / 1e9;
          got[i] = c->call(waitFor(fresh[i]), std::max(1, static_cast<int>(std::min(left, callTimeout()) * 1000)));
        }
        if (got[i].outcome == bus::Outcome::timeout) silent.insert(fresh[i]);
      }
    }
  }
  std::vector<bus::Message> msgs;
  std::vector<std::pair<Ref, uint32_t>> what;
  std::set<std::pair<Ref, uint32_t>> seen;
  for (const auto& [r, fields] : wanted) {
    if (r.empty()) continue;
    Node& n = node(r);
    for (uint32_t f = 1; f <= kParent; f <<= 1) {
      if (!(fields & f) || (n.have & f)) continue;
      if (silent.count(r.bus)) {
        n.failed[f] = kAXErrorCannotComplete;
        continue;
      }
      if (!seen.insert({r, f}).second) continue;
      msgs.push_back(fieldCall(r, f));
      what.emplace_back(r, f);
    }
  }
  AXError first = kAXErrorSuccess;
  if (!msgs.empty()) {
    std::vector<bus::Reply> got = calls(msgs);
    for (size_t i = 0; i < got.size(); ++i) {
      Node& n = node(what[i].first);
      uint32_t f = what[i].second;
      AXError s = applyField(n, f, got[i]);
      if (s) {
        n.failed[f] = s;
      } else {
        n.have |= f;
        n.failed.erase(f);
      }
    }
  }
  for (const auto& [r, fields] : wanted)
    for (uint32_t f = 1; f <= kParent; f <<= 1)
      if ((fields & f) && !(node(r).have & f) && !first) first = fieldStatus(r, f);
  return first;
}

namespace {

// One call per member of `group` that lacks the value, in one batch.
template <class Has, class Make, class Apply>
void fetchGroup(const Ref& r, const std::vector<Ref>& group, Has has, Make make, Apply apply) {
  std::vector<Ref> refs{r};
  for (const Ref& g : group)
    if (!(g == r) && !has(node(g))) refs.push_back(g);
  std::vector<bus::Message> msgs;
  for (const Ref& g : refs) msgs.push_back(make(g));
  std::vector<bus::Reply> got = calls(msgs);
  for (size_t i = 0; i < got.size(); ++i) apply(node(refs[i]), got[i]);
}

}  // namespace

bool extentsHeld(const Ref& r, uint8_t part) {
  const Node& n = node(r);
  return n.extents && !(n.extentsTaken & part);
}

AXError extentsOf(const Ref& r, const std::vector<Ref>& group, Extents* out, uint8_t part) {
  if (!extentsHeld(r, part)) {
    node(r).extents.reset();
    node(r).extentsTaken = 0;
    fetchGroup(
        r, group, [](const Node& n) { return n.extents.has_value(); },
        atspi::extentsCall,
        [](Node& n, const bus::Reply& rep) {
          Extents e;
          AXError s = atspi::extentsReply(rep, &e);
          n.extents = std::make_pair(s, e);
        });
  }
  Node& n = node(r);
  n.extentsTaken |= part;
  if (out) *out = n.extents->second;
  return n.extents->first;
}

AXError keyBindingOf(const Ref& r, const std::vector<Ref>& group, std::string* out) {
  if (!node(r).keyBinding) {
    fetchGroup(
        r, group, [](const Node& n) { return n.keyBinding.has_value(); },
        // All actions in one call: an element with none (GTK drops a
        // disabled item's) has no binding, whatever index 0 would say.
        atspi::actionsCall,
        [](Node& n, const bus::Reply& rep) {
          std::string b;
          AXError s = atspi::firstKeyBindingReply(rep, &b);
          // No Action interface: no binding.
          if (s == kAXErrorAttributeUnsupported || s == kAXErrorFailure) s = kAXErrorSuccess;
          n.keyBinding = std::make_pair(s, b);
        });
  }
  const auto& k = *node(r).keyBinding;
  if (out) *out = k.second;
  return k.first;
}

bus::Reply groupCall(const Ref& r, const std::function<std::vector<Ref>()>& group, const std::string& key,
                     bus::Message (*make)(const Ref&)) {
  if (!node(r).answers.count(key))
    fetchGroup(
        r, group(), [&key](const Node& n) { return n.answers.count(key) > 0; }, make,
        [&key](Node& n, const bus::Reply& rep) { n.answers[key] = rep; });
  // Taken once: these answers change (a text a program reads again after a
  // pause must be read again).
  auto it = node(r).answers.find(key);
  bus::Reply out = it->second;
  node(r).answers.erase(it);
  return out;
}

void prefetchSubtree(const Ref& r, size_t limit) { prefetchSubtree(r, limit, nullptr); }

void prefetchSubtree(const Ref& r, size_t limit, const std::function<LevelAsk(const Node&)>& ask) {
  std::vector<Ref> level{r};
  std::set<Ref> seen{r};  // an application may list an object twice, or in a cycle
  size_t asked = 0;
  for (int depth = 0; !level.empty() && depth < 64 && asked < limit; ++depth) {
    std::vector<Ref> next;
    for (const Ref& p : level)
      if (node(p).have & kChildren)
        for (const Ref& k : node(p).children)
          if (seen.insert(k).second) next.push_back(k);
    for (const Ref& k : next)
      if ((node(k).have & (kRole | kStates | kChildren)) != (kRole | kStates | kChildren)) ++asked;
    if (!ask) {
      // Roles, states and the next level's child lists in one batch.
      fetch(next, kRole | kStates | kChildren);
    } else {
      fetch(next, kRole | kStates);
      std::vector<std::pair<Ref, uint32_t>> more;
      for (const Ref& k : next) {
        Node& n = node(k);
        if ((n.have & (kRole | kStates)) != (kRole | kStates)) continue;
        LevelAsk a = ask(n);
        if (a.childless && !(n.have & kChildren)) {
          n.children.clear();
          n.have |= kChildren;
          n.failed.erase(kChildren);
        }
        more.emplace_back(k, a.fields | (a.childless ? 0u : static_cast<uint32_t>(kChildren)));
      }
      fetchEach(more);
    }
    auto shared = std::make_shared<const std::vector<Ref>>(next);
    for (const Ref& k : next) node(k).level = shared;
    level.clear();
    for (const Ref& k : next)
      if ((node(k).have & kStates) && node(k).has(kStateVisible)) level.push_back(k);
  }
}

void forgetMutable() {
  for (auto& [ref, n] : nodes()) {
    n.have &= ~(kName | kStates | kDescription | kChildren);
    n.extents.reset();
    n.extentsTaken = 0;
    n.keyBinding.reset();
    n.answers.clear();
  }
}

AXError deferBulkIfLarge(const std::string& bus) {
  AppState& a = apps()[bus];
  if (a.bulkAsked || a.sized || !isApplicationBus(bus)) return kAXErrorSuccess;
  a.sized = true;
  // Every object below the application, up to one past the limit: the
  // application walks at most that many and answers their references only
  // (LibreOffice: 1,001 of its 1,931 in about 5 ms). Deferred while asked,
  // so the count is not sent behind a bulk read.
  a.bulkDeferred = true;
  std::vector<Ref> found;
  AXError s = matches(Ref{bus, kRootPath}, {}, {}, kLargeApplication + 1, true, &found);
  apps()[bus].bulkDeferred = !s && found.size() > static_cast<size_t>(kLargeApplication);
  return s == kAXErrorCannotComplete ? s : kAXErrorSuccess;
}

void allowBulk(const std::string& bus) { apps()[bus].bulkDeferred = false; }

AXError matches(const Ref& r, const std::vector<uint32_t>& roles, const std::vector<uint32_t>& states, int count,
                bool traverse, std::vector<Ref>* out) {
  // A Collection call without asking for the interface first: a toolkit
  // without it answers an error at once (GTK 4: no such interface; Qt 5: no
  // such object).
  bus::Message m = atspi::matchesCall(r, roles, states, count, traverse);
  if (!m) return kAXErrorIllegalArgument;
  return atspi::matchesReply(call(m), r, out);
}

}  // namespace lnx
