// Accessibility, workspace, screen and process services of the simulated
// desktop.
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "sim.h"
#include "utf8.h"

using sim::Attr;
using sim::json;
using sim::Desktop;
using sim::Node;
using sim::desktop;

namespace {

constexpr double kWallEpochSeconds = 1.8e9;     // the virtual wall clock's reading at start

Node& node(int i) { return desktop().nodes[static_cast<size_t>(i)]; }

sim::App* appOfNode(int i) { return sim::appByPid(node(i).pid); }

bool isAlive(int i) {
  Node& n = node(i);
  if (n.removed) return false;
  sim::App* a = appOfNode(i);
  if (!a || a->quit) return false;
  for (int p = n.parent; p >= 0; p = node(p).parent)
    if (node(p).removed) return false;
  return true;
}

// The messaging timeout of calls made through a handle: its own, else the
// one set on the system-wide element, else the platform's default.
double timeoutMs(const AXUIElementRef& handle) {
  Desktop& d = desktop();
  if (handle && handle->timeout) return 1000.0 * *handle->timeout;
  return 1000.0 * (d.globalTimeout ? *d.globalTimeout : d.defaultTimeoutSeconds);
}

// One round trip through `handle` to the application that owns `i`, for one
// call (an attribute, an action or "@multiple"). Costs that call's latency on
// the virtual clock, or the messaging timeout when the latency exceeds it.
AXError roundTrip(const AXUIElementRef& handle, int i, const std::string& call) {
  sim::App* a = appOfNode(i);
  const Node& n = node(i);
  auto perCall = n.callLatencyMs.find(call);
  double latency = perCall != n.callLatencyMs.end() ? perCall->second
                                                    : n.latencyMs.value_or(a ? a->latencyMs : 0);
  double limit = timeoutMs(handle);
  if (latency > limit) {
    sim::advanceMs(limit);
    return kAXErrorCannotComplete;
  }
  sim::advanceMs(latency);
  return kAXErrorSuccess;
}

// Resolves a handle to a live node for one call, or the status a real call
// would give.
AXError target(const AXUIElementRef& e, const std::string& call, int* out) {
  Desktop& d = desktop();
  if (!e) return kAXErrorIllegalArgument;
  if (!d.trusted) return kAXErrorAPIDisabled;
  if (e->systemWide) return kAXErrorAttributeUnsupported;
  if (e->node < 0) return kAXErrorCannotComplete;  // no such process answers
  if (!isAlive(e->node)) return kAXErrorInvalidUIElement;
  AXError s = roundTrip(e, e->node, call);
  if (s != kAXErrorSuccess) return s;
  if (!isAlive(e->node)) return kAXErrorInvalidUIElement;  // gone while we waited
  *out = e->node;
  return kAXErrorSuccess;
}

std::optional<std::string> roleOf(int i) {
  auto it = node(i).attrs.find("AXRole");
  if (it == node(i).attrs.end() || it->second.status != 0 || !it->second.value ||
      it->second.value->kind != CFKind::string)
    return std::nullopt;
  return it->second.value->string;
}

std::vector<int> liveChildren(int i) {
  std::vector<int> out;
  for (int c : node(i).children)
    if (!node(c).removed) out.push_back(c);
  return out;
}

Attr elementAttr(int i) { return Attr{kAXErrorSuccess, CFElementCreate(sim::elementFor(i))}; }
Attr noValue() { return Attr{kAXErrorNoValue, nullptr}; }

std::optional<CFRange> rangeAttr(const Node& n) {
  auto it = n.attrs.find("AXSelectedTextRange");
  CFRange r;
  if (it == n.attrs.end() || it->second.status != 0 ||
      !AXValueGetValue(it->second.value, kAXValueCFRangeType, &r))
    return std::nullopt;
  return r;
}

// The text value in place (no copy: values can be long); null when none.
const std::string* textValue(const Node& n) {
  auto it = n.attrs.find("AXValue");
  if (it == n.attrs.end() || it->second.status != 0 || !it->second.value ||
      it->second.value->kind != CFKind::string)
    return nullptr;
  return &it->second.value->string;
}

int firstWindow(const sim::App& a) {
  for (int c : liveChildren(a.root))
    if (roleOf(c) == "AXWindow") return c;
  return -1;
}

// The answer of an attribute: explicit, else computed from the tree.
Attr answer(int i, const std::string& name) {
  Node& n = node(i);
  auto it = n.attrs.find(name);
  if (it != n.attrs.end()) return it->second;
  sim::App* app = appOfNode(i);
  bool isApp = app && app->root == i;
  if (name == "AXChildren") {
    std::vector<CFTypeRef> kids;
    for (int c : liveChildren(i)) kids.push_back(CFElementCreate(sim::elementFor(c)));
    return Attr{kAXErrorSuccess, CFArrayCreate(std::move(kids))};
  }
  if (name == "AXParent") {
    if (isApp || n.parent < 0) return noValue();
    return elementAttr(n.parent);
  }
  if (name == "AXWindow" && !isApp) {
    for (int p = n.parent; p >= 0; p = node(p).parent)
      if (roleOf(p) == "AXWindow") return elementAttr(p);
    return noValue();
  }
  if (name == "AXFocused") return Attr{kAXErrorSuccess, CFBooleanCreate(app && app->focus == i)};
  if (name == "AXSelectedText") {
    auto v = textValue(n);
    auto r = rangeAttr(n);
    if (!v || !r) return noValue();
    size_t from = utf8OffsetOfUtf16(*v, r->location);
    size_t to = utf8OffsetOfUtf16(*v, r->location + std::max<int64_t>(r->length, 0));
    return Attr{kAXErrorSuccess, CFStringCreate(v->substr(from, to - from))};
  }
  if (name == "AXNumberOfCharacters") {
    auto v = textValue(n);
    if (!v) return noValue();
    return Attr{kAXErrorSuccess, CFNumberCreateInt(static_cast<int64_t>(utf16Length(*v)))};
  }
  if (isApp) {
    if (name == "AXWindows") {
      std::vector<CFTypeRef> wins;
      for (int c : liveChildren(i))
        if (roleOf(c) == "AXWindow") wins.push_back(CFElementCreate(sim::elementFor(c)));
      return Attr{kAXErrorSuccess, CFArrayCreate(std::move(wins))};
    }
    if (name == "AXMenuBar") {
      for (int c : liveChildren(i))
        if (roleOf(c) == "AXMenuBar") return elementAttr(c);
      return noValue();
    }
    if (name == "AXFocusedUIElement") {
      if (app->focus >= 0 && isAlive(app->focus)) return elementAttr(app->focus);
      return noValue();
    }
    if (name == "AXFocusedWindow" || name == "AXMainWindow") {
      const auto& explicitAnswer = name == "AXFocusedWindow" ? app->focusedWindow : app->mainWindow;
      if (explicitAnswer) return *explicitAnswer;
      // The window that holds the focused element, else the first window.
      if (app->focus >= 0 && isAlive(app->focus))
        for (int p = app->focus; p >= 0; p = node(p).parent)
          if (roleOf(p) == "AXWindow") return elementAttr(p);
      int w = firstWindow(*app);
      return w >= 0 ? elementAttr(w) : noValue();
    }
  }
  return Attr{kAXErrorAttributeUnsupported, nullptr};
}

CFTypeRef errorValue(AXError e) {
  auto v = std::make_shared<CFValue>();
  v->kind = CFKind::error;
  v->error = e;
  return v;
}

json elementName(int i) { return node(i).id; }

int64_t textUnits(const Node& n) {
  const std::string* v = textValue(n);
  return v ? static_cast<int64_t>(utf16Length(*v)) : 0;
}

// A range that does not lie within the element's text: an application
// refuses it (kAXErrorIllegalArgument), unless the scenario's clamps it.
bool outsideText(const Node& n, const CFRange& r) {
  if (n.clampsRanges) return false;
  int64_t len = textUnits(n);
  return r.location < 0 || r.length < 0 || r.location > len || r.length > len - r.location;
}

void clampRange(Node& n, CFRange& r) {
  const std::string* v = textValue(n);
  int64_t len = v ? static_cast<int64_t>(utf16Length(*v)) : 0;
  r.location = std::clamp<int64_t>(r.location, 0, len);
  r.length = std::clamp<int64_t>(r.length, 0, len - r.location);
  if (n.maxSelLen && r.length > *n.maxSelLen) r.length = std::max<int64_t>(*n.maxSelLen, 0);
}

// What a real app does with a write it accepts.
AXError applyWrite(int i, const std::string& name, const CFTypeRef& value) {
  Node& n = node(i);
  if (name == "AXSelectedText") {
    if (!value || value->kind != CFKind::string) return kAXErrorIllegalArgument;
    // The new value is built once, in place: an app holds its text once.
    // Held while the new value replaces it.
    CFTypeRef old = n.attrs.count("AXValue") ? n.attrs["AXValue"].value : nullptr;
    const std::string* oldText = textValue(n);
    std::string_view v = oldText ? std::string_view(*oldText) : std::string_view();
    CFRange r = rangeAttr(n).value_or(CFRange{static_cast<int64_t>(utf16Length(v)), 0});
    clampRange(n, r);
    size_t from = utf8OffsetOfUtf16(v, r.location);
    size_t to = utf8OffsetOfUtf16(v, r.location + r.length);
    std::string updated;
    updated.reserve(from + value->string.size() + (v.size() - to));
    updated.append(v.substr(0, from)).append(value->string).append(v.substr(to));
    old.reset();
    n.attrs["AXValue"] = Attr{kAXErrorSuccess, CFStringCreate(std::move(updated))};
    CFRange caret{r.location + static_cast<int64_t>(utf16Length(value->string)), 0};
    n.attrs["AXSelectedTextRange"] = Attr{kAXErrorSuccess, AXValueCreate(kAXValueCFRangeType, &caret)};
    n.attrs.erase("AXSelectedText");
    return kAXErrorSuccess;
  }
  if (name == "AXSelectedTextRange") {
    CFRange r;
    if (!AXValueGetValue(value, kAXValueCFRangeType, &r) || outsideText(n, r)) return kAXErrorIllegalArgument;
    clampRange(n, r);
    n.attrs["AXSelectedTextRange"] = Attr{kAXErrorSuccess, AXValueCreate(kAXValueCFRangeType, &r)};
    n.attrs.erase("AXSelectedText");
    return kAXErrorSuccess;
  }
  if (name == "AXValue") {
    n.attrs["AXValue"] = Attr{kAXErrorSuccess, value};
    n.attrs.erase("AXSelectedText");
    if (auto r = rangeAttr(n)) {
      CFRange c = *r;
      clampRange(n, c);
      n.attrs["AXSelectedTextRange"] = Attr{kAXErrorSuccess, AXValueCreate(kAXValueCFRangeType, &c)};
    }
    return kAXErrorSuccess;
  }
  n.attrs[name] = Attr{kAXErrorSuccess, value};
  return kAXErrorSuccess;
}

bool contains(const CGRect& r, double x, double y) {
  return x >= r.origin.x && y >= r.origin.y && x < r.origin.x + r.size.width &&
         y < r.origin.y + r.size.height;
}

std::optional<CGRect> frameOf(int i) {
  Node& n = node(i);
  auto p = n.attrs.find("AXPosition");
  auto s = n.attrs.find("AXSize");
  CGPoint pt;
  CGSize sz;
  if (p == n.attrs.end() || s == n.attrs.end() || p->second.status || s->second.status ||
      !AXValueGetValue(p->second.value, kAXValueCGPointType, &pt) ||
      !AXValueGetValue(s->second.value, kAXValueCGSizeType, &sz))
    return std::nullopt;
  return CGRect{pt, sz};
}

// The deepest element under the point; among siblings the first listed is on
// top. An element with a frame that misses the point hides its subtree; one
// without a frame is looked through. Depth-first with an explicit stack, so
// any depth of tree works.
int hitTest(int root, double x, double y) {
  struct Level {
    int node;
    size_t next = 0;  // the next child to look at
  };
  std::vector<Level> stack{{root}};
  while (!stack.empty()) {
    Level& level = stack.back();
    const std::vector<int>& kids = node(level.node).children;
    int descend = -1;
    while (level.next < kids.size() && descend < 0) {
      int c = kids[level.next++];
      if (node(c).removed) continue;
      auto f = frameOf(c);
      if (!f || contains(*f, x, y)) descend = c;
    }
    if (descend >= 0) {
      stack.push_back({descend});
      continue;
    }
    // Nothing deeper: this element is the answer if it holds the point; else
    // the search goes on with its next sibling (a frameless element only).
    auto f = frameOf(level.node);
    if (f && contains(*f, x, y)) return level.node;
    stack.pop_back();
  }
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------

namespace sim {
AXUIElementRef elementFor(int i) {
  auto e = std::make_shared<AXElementImpl>();
  e->node = i;
  e->pid = desktop().nodes[static_cast<size_t>(i)].pid;
  return e;
}
}  // namespace sim

bool CFEqual(const AXUIElementRef& a, const AXUIElementRef& b) {
  if (!a || !b) return a == b;
  return a->systemWide == b->systemWide && a->pid == b->pid && a->node == b->node;
}

bool AXIsProcessTrusted() { return desktop().trusted; }

AXUIElementRef AXUIElementCreateApplication(pid_t pid) {
  auto e = std::make_shared<AXElementImpl>();
  e->pid = pid;
  if (sim::App* a = sim::appByPid(pid)) e->node = a->root;
  return e;
}

AXUIElementRef AXUIElementCreateSystemWide() {
  auto e = std::make_shared<AXElementImpl>();
  e->systemWide = true;
  return e;
}

AXError AXUIElementCopyAttributeValue(const AXUIElementRef& element, const std::string& attribute,
                                      CFTypeRef* value) {
  if (value) value->reset();
  int i;
  AXError s = target(element, attribute, &i);
  if (s) return s;
  Attr a = answer(i, attribute);
  if (value) *value = a.value;
  return a.status;
}

AXError AXUIElementCopyMultipleAttributeValues(const AXUIElementRef& element,
                                               const std::vector<std::string>& attributes,
                                               uint32_t /*options*/, CFTypeRef* values) {
  if (values) values->reset();
  int i;
  AXError s = target(element, "@multiple", &i);
  if (s) return s;
  // An app can fail the batched call as a whole while single reads work.
  if (node(i).multipleStatus && *node(i).multipleStatus != kAXErrorSuccess) return *node(i).multipleStatus;
  std::vector<CFTypeRef> out;
  for (const auto& name : attributes) {
    Attr a = answer(i, name);
    out.push_back(a.status == 0 && a.value ? a.value : errorValue(a.status ? a.status : kAXErrorNoValue));
  }
  if (values) *values = CFArrayCreate(std::move(out));
  return kAXErrorSuccess;
}

AXError AXUIElementCopyParameterizedAttributeValue(const AXUIElementRef& element,
                                                   const std::string& attribute,
                                                   const CFTypeRef& parameter,
                                                   CFTypeRef* value) {
  if (value) value->reset();
  int i = -1;
  AXError s = target(element, attribute, &i);
  json asked = sim::valueToJson(parameter);
  if (s == kAXErrorSuccess) {
    const Attr* given = nullptr;
    auto list = node(i).paramAnswers.find(attribute);
    if (list != node(i).paramAnswers.end())
      for (const auto& [key, a] : list->second)
        if (key == asked) {
          given = &a;
          break;
        }
    auto it = node(i).params.find(attribute);
    if (given) {
      if (value) *value = given->value;
      s = given->status;
    } else if (it == node(i).params.end()) {
      s = kAXErrorAttributeUnsupported;
    } else if (CFRange r; attribute == "AXBoundsForRange" && AXValueGetValue(parameter, kAXValueCFRangeType, &r) &&
               outsideText(node(i), r)) {
      s = kAXErrorIllegalArgument;
    } else {
      if (value) *value = it->second.value;
      s = it->second.status;
    }
  }
  json entry{{"op", "param"}, {"attr", attribute}, {"param", asked}};
  if (element && !element->systemWide) entry["pid"] = element->pid;
  if (i >= 0) entry["element"] = elementName(i);
  entry["status"] = s;
  sim::journal(entry);
  return s;
}

AXError AXUIElementSetAttributeValue(const AXUIElementRef& element, const std::string& attribute,
                                     const CFTypeRef& value) {
  int i = -1;
  AXError s = target(element, attribute, &i);
  // The value is copied into the entry only when there is a journal to take it.
  json entry{{"op", "set"}, {"attr", attribute}, {"value", sim::journaling() ? sim::valueToJson(value) : json()}};
  if (element && !element->systemWide) entry["pid"] = element->pid;
  if (i >= 0) entry["element"] = elementName(i);
  if (s == 0) {
    Node& n = node(i);
    auto scripted = n.writeStatus.find(attribute);
    if (scripted != n.writeStatus.end())
      s = scripted->second;
    else if (!n.settable.count(attribute))
      s = kAXErrorAttributeUnsupported;
    else
      s = applyWrite(i, attribute, value);
  }
  entry["status"] = s;
  sim::journal(entry);
  if (s == 0 && i >= 0) {
    auto hook = node(i).onWrite.find(attribute);
    if (hook != node(i).onWrite.end()) {
      json changes = hook->second;  // copied: a change may touch this node
      for (size_t k = 0; k < changes.size(); ++k)
        sim::applyChange(changes[k], "onWrite." + attribute + "[" + std::to_string(k) + "]");
    }
  }
  return s;
}

AXError AXUIElementIsAttributeSettable(const AXUIElementRef& element, const std::string& attribute,
                                       bool* settable) {
  if (settable) *settable = false;
  int i;
  AXError s = target(element, attribute, &i);
  if (s) return s;
  // An attribute the element does not have is simply not settable.
  if (settable) *settable = node(i).settable.count(attribute) > 0;
  return kAXErrorSuccess;
}

AXError AXUIElementCopyElementAtPosition(const AXUIElementRef& application, float x, float y,
                                         AXUIElementRef* element) {
  if (element) element->reset();
  Desktop& d = desktop();
  if (!application) return kAXErrorIllegalArgument;
  if (!d.trusted) return kAXErrorAPIDisabled;
  for (const auto& [point, a] : d.elementAtPoints)
    if (point.x == static_cast<double>(x) && point.y == static_cast<double>(y)) {
      if (element && a.value && a.value->kind == CFKind::element) *element = a.value->element;
      return a.status;
    }
  if (d.elementAtPosition) {
    const Attr& a = *d.elementAtPosition;
    if (element && a.value && a.value->kind == CFKind::element) *element = a.value->element;
    return a.status;
  }
  if (!d.frontmost) return kAXErrorNoValue;
  sim::App* app = sim::appByPid(*d.frontmost);
  if (!app || app->quit) return kAXErrorNoValue;
  AXError s = roundTrip(application, app->root, "@elementAtPosition");
  if (s) return s;
  for (int w : liveChildren(app->root)) {
    if (roleOf(w) != "AXWindow") continue;
    int hit = hitTest(w, x, y);
    if (hit >= 0) {
      if (element) *element = sim::elementFor(hit);
      return kAXErrorSuccess;
    }
  }
  return kAXErrorNoValue;
}

AXError AXUIElementGetPid(const AXUIElementRef& element, pid_t* pid) {
  if (!element || element->systemWide) return kAXErrorIllegalArgument;
  if (element->node >= 0 && !isAlive(element->node)) return kAXErrorInvalidUIElement;
  if (pid) *pid = element->pid;
  return kAXErrorSuccess;
}

AXError AXUIElementPerformAction(const AXUIElementRef& element, const std::string& action) {
  int i = -1;
  AXError s = target(element, action, &i);
  if (s == 0) s = node(i).pressStatus;
  json entry{{"op", "action"}, {"action", action}, {"status", s}};
  if (element && !element->systemWide) entry["pid"] = element->pid;
  if (i >= 0) entry["element"] = elementName(i);
  sim::journal(entry);
  return s;
}

// A timeout belongs to the handle it is set on; the system-wide element's is
// the default of every handle without its own. 0 removes the handle's own
// (the system-wide element's: back to the platform default).
AXError AXUIElementSetMessagingTimeout(const AXUIElementRef& element, float timeoutInSeconds) {
  Desktop& d = desktop();
  AXError s = kAXErrorSuccess;
  if (!element || !(timeoutInSeconds >= 0)) {
    s = kAXErrorIllegalArgument;
  } else {
    std::optional<float> t;
    if (timeoutInSeconds > 0) t = timeoutInSeconds;
    if (element->systemWide)
      d.globalTimeout = t;
    else
      element->timeout = t;
  }
  json entry{{"op", "timeout"}, {"seconds", timeoutInSeconds}, {"status", s}};
  if (element && element->systemWide) {
    entry["element"] = "systemWide";
  } else if (element) {
    entry["pid"] = element->pid;
    if (element->node >= 0) entry["element"] = elementName(element->node);
  }
  sim::journal(entry);
  return s;
}

// ---------------------------------------------------------------------------
// Workspace

namespace {
NSRunningApplicationRef handleFor(pid_t pid) {
  auto a = std::make_shared<NSRunningApplicationImpl>();
  a->pid = pid;
  return a;
}
}  // namespace

NSRunningApplicationRef NSWorkspaceFrontmostApplication() {
  Desktop& d = desktop();
  if (!d.frontmost) return nullptr;
  sim::App* a = sim::runningApp(*d.frontmost);
  if (!a || a->quit) return nullptr;
  return handleFor(a->pid);
}

std::vector<NSRunningApplicationRef> NSWorkspaceRunningApplications() {
  std::vector<NSRunningApplicationRef> out;
  for (const sim::App& a : desktop().apps)
    if (a.listed && !a.quit) out.push_back(handleFor(a.pid));
  return out;
}

NSRunningApplicationRef NSRunningApplicationWithProcessIdentifier(pid_t pid) {
  sim::App* a = sim::runningApp(pid);
  if (!a || a->quit) return nullptr;
  return handleFor(pid);
}

pid_t processIdentifier(const NSRunningApplicationRef& app) { return app ? app->pid : -1; }

std::optional<std::string> localizedName(const NSRunningApplicationRef& app) {
  sim::App* a = app ? sim::appByPid(app->pid) : nullptr;
  return a ? a->name : std::nullopt;
}

std::optional<std::string> bundleIdentifier(const NSRunningApplicationRef& app) {
  sim::App* a = app ? sim::appByPid(app->pid) : nullptr;
  return a ? a->bundleId : std::nullopt;
}

int activationPolicy(const NSRunningApplicationRef& app) {
  sim::App* a = app ? sim::appByPid(app->pid) : nullptr;
  return a ? a->policy : 2;
}

bool isActive(const NSRunningApplicationRef& app) {
  sim::App* a = app ? sim::appByPid(app->pid) : nullptr;
  return a && !a->quit && a->active;
}

std::optional<NSScreen> NSScreenMainScreen() { return desktop().screen; }

// ---------------------------------------------------------------------------
// Process services: the virtual clock

// The first reading is the program's start; "startupMs" then passes, standing
// for the work a program does before its first call into an application.
uint64_t monotonicNanos() {
  Desktop& d = desktop();
  uint64_t now = d.nowNs;
  if (d.startupNs) {
    uint64_t startup = d.startupNs;
    d.startupNs = 0;
    sim::advanceNs(startup);
  }
  return now;
}

double wallClockSeconds() { return kWallEpochSeconds + static_cast<double>(desktop().nowNs) / 1e9; }

void sleepMicros(uint32_t micros) {
  Desktop& d = desktop();
  if (d.realSleep) ::usleep(micros);
  sim::advanceNs(static_cast<uint64_t>(micros) * 1000);
}
