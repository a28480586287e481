// The connection to the accessibility bus, statuses, element handles and the
// messaging timeout.
#include <dbus/dbus.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "linux.h"

AXElementImpl::~AXElementImpl() {
  if (acc) g_object_unref(acc);
}

namespace lnx {

namespace {

constexpr double kDefaultTimeoutSeconds = 6.0;  // the native default messaging timeout
double gTimeoutSeconds = kDefaultTimeoutSeconds;

// org.a11y.Status IsEnabled on the session bus: toolkits (Firefox, Qt) expose
// their trees only when it is set, so it is what "trusted" means here.
bool accessibilityEnabled() {
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
  if (!bus) {
    dbus_error_free(&err);
    return false;
  }
  dbus_connection_set_exit_on_disconnect(bus, false);
  bool enabled = false;
  DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
                                                   "org.freedesktop.DBus.Properties", "Get");
  const char* iface = "org.a11y.Status";
  const char* prop = "IsEnabled";
  dbus_message_append_args(call, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop, DBUS_TYPE_INVALID);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 2000, &err);
  dbus_message_unref(call);
  if (reply) {
    DBusMessageIter it, variant;
    if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
      dbus_message_iter_recurse(&it, &variant);
      if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN) {
        dbus_bool_t b = false;
        dbus_message_iter_get_basic(&variant, &b);
        enabled = b;
      }
    }
    dbus_message_unref(reply);
  }
  dbus_error_free(&err);
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  return enabled;
}

// The programs write nothing to standard error; the library's warnings
// (an application that went away mid-call) are not theirs to print.
void quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

bool connected() {
  static int state = -1;
  if (state < 0) {
    g_log_set_default_handler(quiet, nullptr);
    state = 0;
    if (accessibilityEnabled() && atspi_init() <= 1) {
      state = 1;
      setCallTimeout(gTimeoutSeconds);
    }
  }
  return state == 1;
}

void setCallTimeout(double seconds) {
  gTimeoutSeconds = seconds;
  double ms = std::clamp(seconds * 1000.0, 1.0, 2147483647.0);
  // The second figure is the wait for an application that is still starting;
  // a bound a program asks for is a bound for it too.
  int t = static_cast<int>(std::lround(ms));
  atspi_set_timeout(t, t);
}

double callTimeout() { return gTimeoutSeconds; }

AXError statusOf(GError* error) {
  if (!error) return kAXErrorSuccess;
  std::string m = error->message ? error->message : "";
  g_error_free(error);
  auto has = [&](const char* s) { return m.find(s) != std::string::npos; };
  if (has("NoReply") || has("Did not receive a reply") || has("Timeout") || has("timed out") ||
      has("timeout"))
    return kAXErrorCannotComplete;
  if (has("UnknownObject") || has("does not exist") || has("ServiceUnknown") ||
      has("was not provided") || has("Disconnected") || has("not connected") ||
      has("defunct") || has("no longer"))
    return kAXErrorInvalidUIElement;
  if (has("UnknownMethod") || has("UnknownInterface") || has("not implement") ||
      has("doesn't exist") || has("UnknownProperty") || has("not supported"))
    return kAXErrorAttributeUnsupported;
  return kAXErrorCannotComplete;
}

AXUIElementRef wrap(AtspiAccessible* acc, pid_t pid, AXElementImpl::Kind kind) {
  if (!acc && kind != AXElementImpl::Kind::systemWide && kind != AXElementImpl::Kind::application)
    return nullptr;
  auto e = std::make_shared<AXElementImpl>();
  e->kind = kind;
  e->pid = pid;
  if (acc) e->acc = static_cast<AtspiAccessible*>(g_object_ref(acc));
  return e;
}

std::vector<std::pair<AtspiAccessible*, pid_t>> registryApplications() {
  std::vector<std::pair<AtspiAccessible*, pid_t>> out;
  if (!connected()) return out;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return out;
  GError* err = nullptr;
  gint n = atspi_accessible_get_child_count(desktop, &err);
  if (err) {
    g_error_free(err);
    n = 0;
  }
  for (gint i = 0; i < n; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &err);
    if (err) {
      g_error_free(err);
      err = nullptr;
    }
    if (!app) continue;
    guint pid = atspi_accessible_get_process_id(app, &err);
    if (err) {
      g_error_free(err);
      err = nullptr;
      g_object_unref(app);
      continue;
    }
    out.emplace_back(app, static_cast<pid_t>(pid));
  }
  g_object_unref(desktop);
  return out;
}

AtspiAccessible* applicationOf(pid_t pid) {
  AtspiAccessible* found = nullptr;
  for (auto& [app, p] : registryApplications()) {
    if (p == pid && !found)
      found = app;
    else
      g_object_unref(app);
  }
  return found;
}

}  // namespace lnx

// ---------------------------------------------------------------------------

bool CFEqual(const AXUIElementRef& a, const AXUIElementRef& b) {
  if (!a || !b) return a == b;
  if (a->kind != b->kind || a->pid != b->pid) return false;
  if (!a->acc || !b->acc) return a->acc == b->acc;
  if (a->acc == b->acc) return true;
  // The library keeps one object per (bus name, path); compare those anyway.
  AtspiObject* oa = ATSPI_OBJECT(a->acc);
  AtspiObject* ob = ATSPI_OBJECT(b->acc);
  return oa->path && ob->path && std::strcmp(oa->path, ob->path) == 0 && oa->app && ob->app &&
         oa->app->bus_name && ob->app->bus_name && std::strcmp(oa->app->bus_name, ob->app->bus_name) == 0;
}

bool AXIsProcessTrusted() { return lnx::connected(); }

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
  // AT-SPI2 has one call timeout per process, not one per application: the
  // last value set applies to every call. 0 restores the default.
  lnx::setCallTimeout(timeoutInSeconds == 0 ? 6.0 : static_cast<double>(timeoutInSeconds));
  return kAXErrorSuccess;
}
