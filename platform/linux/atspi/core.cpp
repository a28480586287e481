// The buses, trust, the registry, statuses, element handles and the
// messaging timeout.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <map>
#include <set>

#include "atspi/app_snapshot.h"
#include "atspi/calls.h"
#include "atspi/core.h"
#include "atspi/roles.h"
#include "atspi/toolkit_rows.h"
#include "session.h"

namespace lnx {

namespace {

constexpr double kDefaultTimeoutSeconds = 6.0;  // the native default messaging timeout
double gTimeoutSeconds = kDefaultTimeoutSeconds;
constexpr int kSessionTimeoutMs = 2000;

// The session bus as this process was given it. No address, no bus: libdbus
// would otherwise try to start one (autolaunch).
std::unique_ptr<bus::Connection> openSession() {
  const char* addr = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!addr || !*addr) return nullptr;
  return bus::Connection::open(addr);
}

// The session bus, kept from the trust check to the accessibility bus's
// address: one connection per run.
std::unique_ptr<bus::Connection>& sessionConnection() {
  static auto* s = new std::unique_ptr<bus::Connection>(openSession());
  return *s;
}

// IsEnabled, and when `wantAddress` the accessibility bus's address, in one
// batch (the address alone when IsEnabled is known).
struct SessionFacts {
  std::optional<bool> enabled;
  std::string a11yAddress;
};

SessionFacts askSession(bool wantEnabled, bool wantAddress) {
  SessionFacts f;
  auto& conn = sessionConnection();
  if (!conn) {
    f.enabled = false;
    return f;
  }
  std::vector<bus::Message> msgs;
  if (wantEnabled) msgs.push_back(atspi::isEnabledCall());
  if (wantAddress) msgs.push_back(atspi::a11yAddressCall());
  auto got = conn->batch(msgs, kSessionTimeoutMs);
  size_t i = 0;
  if (wantEnabled) {
    bool on = false;
    if (atspi::boolPropertyReply(got[i], &on)) on = false;
    f.enabled = on;
    ++i;
  }
  std::string a;
  if (wantAddress && !atspi::stringReply(got[i], &a)) f.a11yAddress = a;
  return f;
}

int trustState = -1;  // unknown, 0, 1

bus::Connection* gA11y = nullptr;
bool gA11yTried = false;

}  // namespace

bool accessibilityEnabled() {
  if (trustState < 0) trustState = askSession(true, false).enabled.value_or(false) ? 1 : 0;
  return trustState == 1;
}

bool noDesktop() {
  static const bool none = !sessionConnection() && !session::current().wayland() && !session::current().x11();
  return none;
}

AXError unreachableStatus() { return noDesktop() ? kAXErrorCannotComplete : kAXErrorAPIDisabled; }

bus::Connection* a11yBus() {
  if (!gA11yTried && trustState != 0) {
    gA11yTried = true;
    SessionFacts f = askSession(trustState < 0, true);
    if (f.enabled) trustState = *f.enabled ? 1 : 0;
    if (trustState == 1 && !f.a11yAddress.empty()) gA11y = bus::Connection::open(f.a11yAddress).release();
  }
  return gA11y;
}

bool connected() { return a11yBus() != nullptr; }

// The same session bus connection, for the compositor's names (session_env.cpp).
bus::Connection* sessionBus() { return sessionConnection().get(); }

void setCallTimeout(double seconds) { gTimeoutSeconds = seconds; }
double callTimeout() { return gTimeoutSeconds; }
int callTimeoutMs() {
  return static_cast<int>(std::lround(std::clamp(gTimeoutSeconds * 1000.0, 1.0, 2147483647.0)));
}

AXError statusOf(bus::Outcome o) {
  switch (o) {
    case bus::Outcome::ok: return kAXErrorSuccess;
    case bus::Outcome::missing: return kAXErrorAttributeUnsupported;
    case bus::Outcome::gone: return kAXErrorInvalidUIElement;
    case bus::Outcome::timeout: return kAXErrorCannotComplete;
    case bus::Outcome::malformed:
    case bus::Outcome::failed: return kAXErrorFailure;
  }
  return kAXErrorFailure;
}

const std::vector<RegisteredApp>& registry() {
  static std::vector<RegisteredApp>* apps = nullptr;
  if (apps) return *apps;
  apps = new std::vector<RegisteredApp>();
  bus::Connection* c = a11yBus();
  if (!c) return *apps;
  // The registry's children, then each one's process id from the bus itself:
  // no message to any application.
  std::vector<Ref> roots;
  if (atspi::refsReply(c->call(atspi::registryChildrenCall(), callTimeoutMs()), &roots)) return *apps;
  std::vector<bus::Message> asks;
  std::vector<Ref> asked;
  for (const Ref& r : roots) {
    bus::Message m = atspi::processIdCall(r.bus);
    if (!m || r.path.empty()) continue;
    asks.push_back(m);
    asked.push_back(r);
  }
  auto pids = c->batch(asks, callTimeoutMs());
  for (size_t i = 0; i < pids.size(); ++i) {
    uint32_t pid = 0;
    if (!atspi::u32Reply(pids[i], &pid)) apps->push_back(RegisteredApp{asked[i], static_cast<pid_t>(pid)});
  }
  return *apps;
}

// A process can register more than one application (an empty one first:
// a GTK 4 program in Python); the one with a showing window, else children,
// is its application (atspi/toolkit_rows.h, pickApplication). Only a process with
// several entries costs a question.
std::optional<Ref> applicationOf(pid_t pid) {
  static std::map<pid_t, Ref> picked;
  if (auto it = picked.find(pid); it != picked.end()) return it->second;
  std::vector<Ref> entries;
  for (const RegisteredApp& a : registry())
    if (a.pid == pid) entries.push_back(a.root);
  if (entries.size() <= 1) return entries.empty() ? std::nullopt : std::optional<Ref>(entries[0]);
  fetch(entries, kChildren);
  std::vector<rows::AppCandidate> candidates;
  for (const Ref& e : entries) {
    const std::vector<Ref> kids = node(e).children;
    fetch(kids, kRole | kStates);
    rows::AppCandidate c;
    c.children = static_cast<int64_t>(kids.size());
    for (const Ref& k : kids)
      c.showingFrame = c.showingFrame || (isWindowRole(node(k).role) && node(k).has(kStateShowing));
    candidates.push_back(c);
  }
  Ref chosen = entries[rows::pickApplication(candidates).value_or(0)];
  picked[pid] = chosen;
  return chosen;
}

namespace {

struct ProcStat {
  char state = '?';
  uint64_t ticks = 0;
};

std::optional<ProcStat> procStat(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  // Read with one system call and parsed by hand: a stream costs more than
  // the question (this is asked on every run that names an application).
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buf[1024];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  std::string_view line(buf, static_cast<size_t>(n));
  size_t close = line.rfind(')');  // the name may hold spaces and parentheses
  if (close == std::string_view::npos) return std::nullopt;
  // Fields after the name: state (3) ... utime (14), stime (15).
  std::string_view rest = line.substr(close + 1);
  ProcStat st;
  uint64_t utime = 0, stime = 0;
  int field = 2;
  size_t i = 0;
  while (field < 15) {
    while (i < rest.size() && rest[i] == ' ') ++i;
    if (i >= rest.size()) return std::nullopt;
    size_t end = rest.find(' ', i);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view word = rest.substr(i, end - i);
    ++field;
    if (field == 3) st.state = word[0];
    if (field == 14 || field == 15) {
      uint64_t v = 0;
      for (char ch : word) {
        if (ch < '0' || ch > '9') return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(ch - '0');
      }
      (field == 14 ? utime : stime) = v;
    }
    i = end;
  }
  st.ticks = utime + stime;
  return st;
}

}  // namespace

bool stopped(pid_t pid) {
  auto st = procStat(pid);
  return st && (st->state == 'T' || st->state == 't');
}

std::vector<std::optional<std::string>> applicationNames(const std::vector<Ref>& roots) {
  static std::map<Ref, std::optional<std::string>> known;
  std::vector<std::optional<std::string>> out(roots.size());
  if (!a11yBus()) return out;
  std::vector<bus::Message> msgs;
  std::vector<Ref> asked;
  for (const Ref& r : roots) {
    if (known.count(r) || std::find(asked.begin(), asked.end(), r) != asked.end()) continue;
    // A stopped process answers nothing until it is continued: its name is
    // had elsewhere (its window's class) at once, not after a wait.
    if (stopped(pidOfBus(r.bus))) {
      known[r] = std::nullopt;
      continue;
    }
    msgs.push_back(atspi::nameCall(r));
    asked.push_back(r);
  }
  // Straight on the connection: a name is no reason to read a whole
  // application. All at once, so one application that does not answer
  // costs one short wait, whatever the others.
  auto got = applicationBatch(msgs, std::min(callTimeoutMs(), kNameTimeoutMs));
  for (size_t i = 0; i < got.size(); ++i) {
    std::string n;
    known[asked[i]] = atspi::stringPropertyReply(got[i], &n) ? std::nullopt : std::optional<std::string>(n);
  }
  for (size_t i = 0; i < roots.size(); ++i) out[i] = known[roots[i]];
  return out;
}

pid_t pidOfBus(const std::string& bus) {
  for (const RegisteredApp& a : registry())
    if (a.root.bus == bus) return a.pid;
  return 0;
}

namespace {

// An application that is not answering: since which message the connection
// received, and its process's CPU time then.
struct Silence {
  uint64_t mark = 0;
  std::optional<uint64_t> ticks;
  int timeouts = 0;  // calls that timed out since it last answered
};
// A working application gets a second wait, not a third: one whose CPU
// clock runs but that answers nothing (LibreOffice walking a sheet's cells)
// would otherwise cost a timeout per call.
constexpr int kWaitsWhileWorking = 2;
std::map<std::string, Silence>& silences() {
  static auto* m = new std::map<std::string, Silence>();
  return *m;
}

void silence(bus::Connection* c, const std::string& bus, std::optional<uint64_t> ticks, int timeouts) {
  c->watch(bus);
  auto [it, fresh] = silences().try_emplace(bus);
  // The mark stays where the silence began: an answer since then ends it.
  if (fresh) it->second.mark = c->received();
  it->second.ticks = ticks;
  it->second.timeouts += timeouts;
}

}  // namespace

std::optional<uint64_t> cpuTicksOf(pid_t pid) {
  auto st = procStat(pid);
  if (!st) return std::nullopt;
  return st->ticks;
}

bool answering(const std::string& bus) {
  bus::Connection* c = a11yBus();
  if (!c || bus.empty() || silences().empty()) return true;
  auto it = silences().find(bus);
  if (it == silences().end()) return true;
  if (c->heardSince(bus, it->second.mark)) {  // a late reply: it answers again
    silences().erase(it);
    return true;
  }
  // Working (its CPU clock runs): it may answer, within a timeout.
  if (it->second.timeouts >= kWaitsWhileWorking) return false;
  auto now = cpuTicksOf(pidOfBus(bus));
  return now && it->second.ticks && *now > *it->second.ticks;
}

std::vector<bus::Reply> applicationBatch(const std::vector<bus::Message>& msgs, int timeoutMs, bool acting) {
  bus::Connection* c = a11yBus();
  if (!c) return std::vector<bus::Reply>(msgs.size());
  // Where every application answers so far (the usual run), the batch goes
  // out as it is, with nothing to look at per call.
  auto marked = [&](const std::vector<bus::Reply>& replies, const std::vector<bus::Message>& sentMsgs) {
    // An action unanswered says nothing of the reads: GTK 4.8 applies
    // SetSelection and AddSelection but never replies to them.
    if (acting) return;
    std::set<std::string> timedOut;
    for (size_t k = 0; k < replies.size(); ++k)
      if (replies[k].outcome == bus::Outcome::timeout) timedOut.insert(sentMsgs[k].destination());
    for (const std::string& dest : timedOut)
      if (pid_t pid = pidOfBus(dest)) silence(c, dest, cpuTicksOf(pid), 1);
  };
  if (acting || silences().empty()) {
    std::vector<bus::Reply> replies = c->batch(msgs, timeoutMs);
    marked(replies, msgs);
    return replies;
  }
  std::vector<size_t> sent;
  std::vector<bus::Message> out;
  std::vector<bus::Reply> got(msgs.size());
  std::map<std::string, bool> may;  // destination -> answering, asked once a batch
  for (size_t i = 0; i < msgs.size(); ++i) {
    std::string dest = msgs[i] ? msgs[i].destination() : std::string();
    auto [it, fresh] = may.emplace(dest, true);
    if (fresh) it->second = answering(dest);
    if (!it->second) {
      got[i].outcome = bus::Outcome::timeout;
      continue;
    }
    sent.push_back(i);
    out.push_back(msgs[i]);
  }
  if (out.empty()) return got;
  std::vector<bus::Reply> replies = c->batch(out, timeoutMs);
  marked(replies, out);
  for (size_t k = 0; k < replies.size(); ++k) got[sent[k]] = std::move(replies[k]);
  return got;
}

AXUIElementRef wrap(const Ref& acc, pid_t pid, AXElementImpl::Kind kind) {
  if (acc.empty() && kind != AXElementImpl::Kind::systemWide && kind != AXElementImpl::Kind::application)
    return nullptr;
  auto e = std::make_shared<AXElementImpl>();
  e->kind = kind;
  e->pid = pid;
  e->acc = acc;
  return e;
}

}  // namespace lnx

// ---------------------------------------------------------------------------

bool CFEqual(const AXUIElementRef& a, const AXUIElementRef& b) {
  if (!a || !b) return a == b;
  return a->kind == b->kind && a->pid == b->pid && a->acc == b->acc;
}

// Trust is the one IsEnabled read on the session bus: no accessibility-bus
// connection is made for it. Without any desktop session there is nothing to
// enable: the programs then answer that the service is unavailable (no
// frontmost application, no event source, no tap) rather than that a
// permission is missing.
bool AXIsProcessTrusted() { return lnx::accessibilityEnabled() || lnx::noDesktop(); }

AXUIElementRef AXUIElementCreateApplication(pid_t pid) {
  // The accessible is looked up on first use: creating a handle asks nothing.
  auto e = std::make_shared<AXElementImpl>();
  e->kind = AXElementImpl::Kind::application;
  e->pid = pid;
  return e;
}

AXUIElementRef AXUIElementCreateSystemWide() {
  auto e = std::make_shared<AXElementImpl>();
  e->kind = AXElementImpl::Kind::systemWide;
  return e;
}

AXError AXUIElementGetPid(const AXUIElementRef& element, pid_t* pid) {
  if (!element || element->kind == AXElementImpl::Kind::systemWide) return kAXErrorIllegalArgument;
  if (pid) *pid = element->pid;
  return kAXErrorSuccess;
}

AXError AXUIElementSetMessagingTimeout(const AXUIElementRef& element, float timeoutInSeconds) {
  if (!element || !(timeoutInSeconds >= 0)) return kAXErrorIllegalArgument;
  // One call timeout per process, not one per application: the last value
  // set applies to every call. 0 restores the default.
  lnx::setCallTimeout(timeoutInSeconds == 0 ? 6.0 : static_cast<double>(timeoutInSeconds));
  return kAXErrorSuccess;
}
