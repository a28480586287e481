// The bridge functions that native_appkit.mm implements with AppKit and
// Foundation (which cannot run here), over the simulated desktop. Objects
// cross as native_appkit.mm hands them over: a running application or a
// monitor retained for the bridge (Create rule), a monitor's event retained
// by the bridge for as long as the handler holds it.
#include "native_cf.h"
#include "objects.h"

using namespace fake;

namespace native {

namespace {

Object hold(desk::Handle handle, TypeId type, const char* call) {
  if (!handle) return nullptr;
  auto* h = make<Handled>(type, call, __builtin_return_address(0));
  h->handle = std::move(handle);
  return adopt(h);
}

desk::Handle appOf(const Object& app, const char* call) {
  return checked<Handled>(app.get(), call, typeApplication)->handle;
}

}  // namespace

Object workspaceFrontmost() { return hold(desk::frontmost(), typeApplication, "NSWorkspace frontmostApplication"); }

std::vector<Object> workspaceRunning() {
  std::vector<Object> out;
  for (desk::Handle& app : desk::running())
    out.push_back(hold(std::move(app), typeApplication, "NSWorkspace runningApplications"));
  return out;
}

Object applicationWithPid(int32_t pid) {
  return hold(desk::applicationWithPid(pid), typeApplication, "NSRunningApplication runningApplicationWithProcessIdentifier:");
}

int32_t applicationPid(const Object& app) {
  return app ? desk::applicationPid(appOf(app, "processIdentifier")) : -1;
}

std::optional<std::string> applicationName(const Object& app) {
  if (!app) return std::nullopt;
  return desk::applicationName(appOf(app, "localizedName"));
}

std::optional<std::string> applicationBundleId(const Object& app) {
  if (!app) return std::nullopt;
  return desk::applicationBundleId(appOf(app, "bundleIdentifier"));
}

int applicationPolicy(const Object& app) {
  if (!app) return 2;  // NSApplicationActivationPolicyProhibited
  return desk::applicationPolicy(appOf(app, "activationPolicy"));
}

bool applicationIsActive(const Object& app) {
  return app && desk::applicationIsActive(appOf(app, "active"));
}

std::optional<Screen> mainScreen() { return desk::mainScreen(); }

void scheduleRepeatingTimer(double seconds, std::function<void()> block) {
  desk::scheduleRepeatingTimer(seconds, std::move(block));
}

void runLoopRun() { desk::runLoopRun(); }

Object addGlobalMonitor(uint64_t mask, std::function<void(const Object& cgEvent)> handler) {
  if (!handler) return nullptr;
  desk::Handle monitor = desk::addGlobalMonitor(mask, [handler = std::move(handler)](const desk::Handle& event) {
    // The NSEvent owns its CGEvent; the handler gets its own reference.
    auto* owned = make<Handled>(typeEvent, "NSEvent CGEvent", nullptr);
    owned->handle = event;
    handler(retain(owned));
    release(owned, "the NSEvent going", nullptr);
  });
  return hold(std::move(monitor), typeMonitor, "NSEvent addGlobalMonitorForEventsMatchingMask:handler:");
}

}  // namespace native
