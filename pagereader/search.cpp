#include "search.h"

namespace pagereader {

SearchEnd searchTree(const AXUIElementRef& root, const SearchLimits& limits,
                     const std::function<Step(const AXUIElementRef&)>& examine) {
  return boundedSearch(root, limits, wallClockSeconds, getChildren, examine);
}

std::optional<std::string> getString(const AXUIElementRef& element, const std::string& attribute) {
  CFTypeRef value;
  if (AXUIElementCopyAttributeValue(element, attribute, &value) != kAXErrorSuccess) return std::nullopt;
  if (!value || value->kind != CFKind::string) return std::nullopt;
  return value->string;
}

std::string getLooseString(const AXUIElementRef& element, const std::string& attribute) {
  CFTypeRef value;
  AXUIElementCopyAttributeValue(element, attribute, &value);  // a value counts whatever the status
  if (!value || value->kind != CFKind::string) return {};
  return value->string;
}

std::string getRole(const AXUIElementRef& element) { return getLooseString(element, "AXRole"); }

std::vector<AXUIElementRef> getChildren(const AXUIElementRef& element) {
  CFTypeRef value;
  if (AXUIElementCopyAttributeValue(element, "AXChildren", &value) != kAXErrorSuccess || !value ||
      value->kind != CFKind::array)
    return {};
  std::vector<AXUIElementRef> out;
  out.reserve(value->array.size());
  for (const CFTypeRef& item : value->array) {
    // A list with anything but elements in it is not a list of elements.
    if (!item || item->kind != CFKind::element || !item->element) return {};
    out.push_back(item->element);
  }
  return out;
}

}  // namespace pagereader
