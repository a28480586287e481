// The buses, trust, the registry, statuses, element handles and the
// messaging timeout.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <map>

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

std::vector<std::optional<std::string>> applicationNames(const std::vector<Ref>& roots) {
  std::vector<std::optional<std::string>> out(roots.size());
  bus::Connection* c = a11yBus();
  if (!c) return out;
  std::vector<bus::Message> msgs;
  for (const Ref& r : roots) msgs.push_back(atspi::nameCall(r));
  // Straight on the connection: a name is no reason to read a whole application.
  auto got = c->batch(msgs, callTimeoutMs());
  for (size_t i = 0; i < got.size(); ++i) {
    std::string n;
    if (!atspi::stringPropertyReply(got[i], &n)) out[i] = n;
  }
  return out;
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
