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

// Connects to the accessibility bus once. False when accessibility is not
// enabled on this session (org.a11y.Status IsEnabled) or the bus is missing.
bool connected();
// The accessible names of applications (live, one batch, no bulk read).
std::vector<std::optional<std::string>> applicationNames(const std::vector<Ref>& roots);

}  // namespace lnx
