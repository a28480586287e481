/*
 * Wraps the platform's attribute calls in typed reads that fold a failed call and a value of the
 * wrong kind into one absent result. On these it builds the identity, a bar-separated text by
 * which the guard recognises an element. composeIdentity serves both targetIdentity and the
 * batched read in guard.cpp, so the two must format their parts alike or an unchanged element
 * would seem changed. The reads are separate calls, and the element may change between them.
 */
#include "reads.h"

#include "values.h"

namespace fieldwright {

std::optional<std::string> getString(const AXUIElementRef& element, const std::string& attribute) {
  CFTypeRef value;
  if (AXUIElementCopyAttributeValue(element, attribute, &value) != kAXErrorSuccess || !value ||
      value->kind != CFKind::string)
    return std::nullopt;
  return value->string;
}

std::optional<CFRange> getRange(const AXUIElementRef& element, const std::string& attribute) {
  CFTypeRef value;
  CFRange range;
  if (AXUIElementCopyAttributeValue(element, attribute, &value) != kAXErrorSuccess ||
      !AXValueGetValue(value, kAXValueCFRangeType, &range))
    return std::nullopt;
  return range;
}

AXUIElementRef getElement(const AXUIElementRef& element, const std::string& attribute) {
  CFTypeRef value;
  if (AXUIElementCopyAttributeValue(element, attribute, &value) != kAXErrorSuccess || !value ||
      value->kind != CFKind::element || !value->element)
    return nullptr;
  return value->element;
}

// Moves the selection and returns the platform's status; a range that cannot be packed gives
// kAXErrorFailure without touching the element.
AXError setRange(const AXUIElementRef& element, int64_t location, int64_t length) {
  CFRange range{location, length};
  CFTypeRef packed = AXValueCreate(kAXValueCFRangeType, &range);
  if (!packed) return kAXErrorFailure;
  return AXUIElementSetAttributeValue(element, "AXSelectedTextRange", packed);
}

// A query that fails counts as not settable.
bool settable(const AXUIElementRef& element, const std::string& attribute) {
  bool answer = false;
  if (AXUIElementIsAttributeSettable(element, attribute, &answer) != kAXErrorSuccess) return false;
  return answer;
}

// Lists roles from the nearest parent outward, without the element's own. The step limit ends the
// walk even if the parents form a loop.
std::vector<std::string> parentRoles(const AXUIElementRef& element) {
  std::vector<std::string> roles;
  AXUIElementRef current = element;
  for (int step = 0; step < parentRolesMax; ++step) {
    AXUIElementRef parent = getElement(current, "AXParent");
    if (!parent) break;
    // A parent without a readable role still takes its place in the list, so the depth stays
    // right.
    roles.push_back(getString(parent, "AXRole").value_or("unknown"));
    // The application is the top of the chain; its role is kept as the last entry.
    if (roles.back() == "AXApplication") break;
    current = parent;
  }
  return roles;
}

// Only the point type is singled out: any other type is read as a size, so callers must pass one
// of the two.
std::optional<std::string> geometryText(const CFTypeRef& value, AXValueType type) {
  if (!value) return std::nullopt;
  if (type == kAXValueCGPointType) {
    CGPoint p;
    if (!AXValueGetValue(value, type, &p)) return std::nullopt;
    return numberPair(p.x, p.y);
  }
  CGSize s;
  if (!AXValueGetValue(value, type, &s)) return std::nullopt;
  return numberPair(s.width, s.height);
}

namespace {

// "a,b" of a point or size attribute; absent when unreadable or not finite.
std::optional<std::string> geometryPart(const AXUIElementRef& element, const char* attribute,
                                        AXValueType type) {
  CFTypeRef value;
  if (AXUIElementCopyAttributeValue(element, attribute, &value) != kAXErrorSuccess) return std::nullopt;
  return geometryText(value, type);
}

}  // namespace

// Pid, role and identifier keep their places even when empty, but an absent position, size or
// title is dropped along with its bar. An element with no readable size thus has five parts, and a
// difference from a six-part identity is reported as plain "identity".
std::string composeIdentity(const IdentityParts& parts) {
  std::string identity = std::to_string(parts.pid);
  identity += '|';
  identity += parts.role;
  identity += '|';
  identity += parts.identifier;
  if (parts.position) identity += '|' + *parts.position;
  if (parts.size) identity += '|' + *parts.size;
  if (parts.windowTitle) identity += '|' + *parts.windowTitle;
  return identity;
}

// 0 stands for an unreadable process, so the identity still has a first part.
pid_t elementPid(const AXUIElementRef& element) {
  pid_t pid = 0;
  if (AXUIElementGetPid(element, &pid) != kAXErrorSuccess) pid = 0;
  return pid;
}

// A window without a readable title gives "", which keeps the sixth part in the identity; no
// window at all gives nothing and drops it.
std::optional<std::string> windowTitle(const AXUIElementRef& element) {
  AXUIElementRef window = getElement(element, "AXWindow");
  if (!window) return std::nullopt;
  return getString(window, "AXTitle").value_or("");
}

// The parts and their fallbacks must match those of confirmCheck in guard.cpp, which composes the
// same text from one batched read.
std::string targetIdentity(const AXUIElementRef& element) {
  IdentityParts parts;
  parts.pid = elementPid(element);
  parts.role = getString(element, "AXRole").value_or("");
  parts.identifier = getString(element, "AXIdentifier").value_or("");
  parts.position = geometryPart(element, "AXPosition", kAXValueCGPointType);
  parts.size = geometryPart(element, "AXSize", kAXValueCGSizeType);
  parts.windowTitle = windowTitle(element);
  return composeIdentity(parts);
}

// Role, value and selection appear only if readable, so a reader must test for the keys; "ok" is
// true regardless. The selection's two numbers come from one read and belong together.
nlohmann::json rangeSnapshot(const AXUIElementRef& element, const std::string& appName) {
  nlohmann::json snapshot = nlohmann::json::object();
  snapshot["ok"] = true;
  snapshot["app"] = appName;
  snapshot["identity"] = targetIdentity(element);
  if (auto role = getString(element, "AXRole")) snapshot["role"] = *role;
  if (auto value = getString(element, "AXValue")) snapshot["value"] = *value;
  if (auto range = getRange(element, "AXSelectedTextRange")) {
    snapshot["selLoc"] = range->location;
    snapshot["selLen"] = range->length;
  }
  return snapshot;
}

}  // namespace fieldwright
