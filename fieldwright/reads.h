// Element reads: typed attribute reads that turn every failure into an
// absent value, the selection-range write, the settable test, and the
// derived descriptions of an element (ancestry, target identity, snapshot).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace fieldwright {

// Text only when the status is 0 and the value is a plain string.
std::optional<std::string> getString(const AXUIElementRef& element, const std::string& attribute);
// A range only when the status is 0 and the value unpacks as a range.
std::optional<CFRange> getRange(const AXUIElementRef& element, const std::string& attribute);
// An element only when the status is 0 and the value is an element.
AXUIElementRef getElement(const AXUIElementRef& element, const std::string& attribute);
// The status of setting "AXSelectedTextRange"; -25200 when the range cannot
// be packed (the element is then not called).
AXError setRange(const AXUIElementRef& element, int64_t location, int64_t length);
// False also when the question itself fails.
bool settable(const AXUIElementRef& element, const std::string& attribute);

constexpr int parentRolesMax = 12;
// Roles of the ancestors, nearest first, at most 12; ends with
// "AXApplication" when the chain reaches it.
std::vector<std::string> parentRoles(const AXUIElementRef& element);

// pid|role|ax_identifier|x,y|w,h|window title; position, size and window
// parts are left out when unreadable (a non-finite number counts as
// unreadable).
std::string targetIdentity(const AXUIElementRef& element);

// The parts of a target identity, however they were read.
struct IdentityParts {
  pid_t pid = 0;
  std::string role, identifier;  // empty when unreadable
  std::optional<std::string> position, size, windowTitle;  // absent: left out
};
std::string composeIdentity(const IdentityParts& parts);
// 0 when the element gives none.
pid_t elementPid(const AXUIElementRef& element);
// The title of the element's window ("" when unreadable); absent without a window.
std::optional<std::string> windowTitle(const AXUIElementRef& element);
// "a,b" of a packed point (type kAXValueCGPointType) or size; absent when the
// value is not one or a number is not finite.
std::optional<std::string> geometryText(const CFTypeRef& value, AXValueType type);

// {"ok","app","identity"} and, when readable, "role", "value" (whole),
// "selLoc", "selLen".
nlohmann::json rangeSnapshot(const AXUIElementRef& element, const std::string& appName);

}  // namespace fieldwright
