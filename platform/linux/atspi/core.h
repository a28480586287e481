// The buses, the registry and the statuses of calls (atspi/core.cpp): the
// session bus's trust check and the accessibility bus's address, the
// registered applications, the call timeout.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "atspi/element.h"
#include "bus/client.h"
#include "bus/ref.h"
#include "platform.h"

namespace lnx {

// The handle of an object (the buses and the registry: atspi/core.h).
AXUIElementRef wrap(const Ref& acc, pid_t pid, AXElementImpl::Kind kind = AXElementImpl::Kind::node);

// org.a11y.Status IsEnabled, read once on the session bus. Nothing else is
// asked there and no accessibility-bus connection is made for it.
bool accessibilityEnabled();
// No desktop session at all: no X or Wayland display and no session bus (a
// service's environment, a login over ssh). Nothing can be granted there,
// so trust does not stand in the way; every call answers
// unreachableStatus().
bool noDesktop();
// What an accessibility call answers without the accessibility bus: -25211
// (the API disabled: a permission to ask for) in a desktop session, -25204
// (no application answers) without one.
AXError unreachableStatus();
// The accessibility bus, connected on first use (null when not enabled).
bus::Connection* a11yBus();
void setCallTimeout(double seconds);
double callTimeout();  // seconds
int callTimeoutMs();

// The status a call's outcome stands for.
AXError statusOf(bus::Outcome o);

// The registry's applications with their process ids, enumerated once per run.
struct RegisteredApp {
  Ref root;
  pid_t pid = 0;
};
const std::vector<RegisteredApp>& registry();
std::optional<Ref> applicationOf(pid_t pid);

// The process of an application's bus (its registry entry), 0 for any other bus.
pid_t pidOfBus(const std::string& bus);
// The CPU time a process has used (utime + stime, clock ticks), from
// /proc/<pid>/stat; nothing when it cannot be read.
std::optional<uint64_t> cpuTicksOf(pid_t pid);

// Whether a process is stopped (SIGSTOP, a debugger): it answers nothing
// until it is continued.
bool stopped(pid_t pid);
// Whether the application on `bus` may answer a call now. Not when a call
// to it timed out and since then it has neither answered anything nor used
// CPU time (a call could only wait its whole timeout), nor after two
// timeouts without an answer, whatever its CPU time. So an application that
// does not answer costs a run one timeout, two at most, not one per call.
// Any other bus answers true.
bool answering(const std::string& bus);
// Sends `msgs` on the accessibility bus in one batch. A call to an
// application that is not answering is not sent and answers a timeout at
// once, unless `acting` (a write or an action goes out whatever the reads
// found, as the caller decided). A call that times out marks its
// application as not answering; an action's does not.
std::vector<bus::Reply> applicationBatch(const std::vector<bus::Message>& msgs, int timeoutMs, bool acting = false);

// Connects to the accessibility bus once. False when accessibility is not
// enabled on this session (org.a11y.Status IsEnabled) or the bus is missing.
bool connected();
// The accessible names of applications (live, one batch, no bulk read),
// each asked once a run. An application that does not answer within
// kNameTimeoutMs (or the call timeout, when shorter) has none.
inline constexpr int kNameTimeoutMs = 1000;
std::vector<std::optional<std::string>> applicationNames(const std::vector<Ref>& roots);

}  // namespace lnx
