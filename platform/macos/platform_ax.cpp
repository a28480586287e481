// Accessibility for the programs: the calls of common/platform.h on the
// native accessibility API through the bridge.
#include "platform_types.h"
#include "bridge_values.h"

using macos::toNative;
using macos::toPlatform;
using macos::unwrap;
using macos::wrap;

namespace {

CFTypeRef platformValue(const std::optional<native::Value>& value) {
  return value ? toPlatform(*value) : nullptr;
}

}  // namespace

bool CFEqual(const AXUIElementRef& a, const AXUIElementRef& b) {
  if (!a || !b) return a == b;
  return native::cfEqual(a->ref, b->ref);
}

bool AXIsProcessTrusted() { return native::axIsProcessTrusted(); }

AXUIElementRef AXUIElementCreateApplication(pid_t pid) {
  return wrap<AXElementImpl>(native::axCreateApplication(pid));
}

AXUIElementRef AXUIElementCreateSystemWide() { return wrap<AXElementImpl>(native::axCreateSystemWide()); }

AXError AXUIElementCopyAttributeValue(const AXUIElementRef& element, const std::string& attribute,
                                      CFTypeRef* value) {
  if (value) value->reset();
  if (!element) return kAXErrorIllegalArgument;
  std::optional<native::Value> copied;
  AXError status = native::axCopyAttribute(element->ref, attribute, &copied);
  if (value) *value = platformValue(copied);
  return status;
}

AXError AXUIElementCopyMultipleAttributeValues(const AXUIElementRef& element,
                                               const std::vector<std::string>& attributes,
                                               uint32_t options, CFTypeRef* values) {
  if (values) values->reset();
  if (!element) return kAXErrorIllegalArgument;
  std::optional<native::Value> copied;
  AXError status = native::axCopyMultiple(element->ref, attributes, options, &copied);
  if (values) *values = platformValue(copied);
  return status;
}

AXError AXUIElementCopyParameterizedAttributeValue(const AXUIElementRef& element,
                                                   const std::string& attribute,
                                                   const CFTypeRef& parameter, CFTypeRef* value) {
  if (value) value->reset();
  std::optional<native::Value> argument = toNative(parameter);
  if (!element || !argument) return kAXErrorIllegalArgument;
  std::optional<native::Value> copied;
  AXError status = native::axCopyParameterized(element->ref, attribute, *argument, &copied);
  if (value) *value = platformValue(copied);
  return status;
}

AXError AXUIElementSetAttributeValue(const AXUIElementRef& element, const std::string& attribute,
                                     const CFTypeRef& value) {
  std::optional<native::Value> converted = toNative(value);
  if (!element || !converted) return kAXErrorIllegalArgument;
  return native::axSetAttribute(element->ref, attribute, *converted);
}

AXError AXUIElementIsAttributeSettable(const AXUIElementRef& element, const std::string& attribute,
                                       bool* settable) {
  if (!element) return kAXErrorIllegalArgument;
  return native::axIsSettable(element->ref, attribute, settable);
}

AXError AXUIElementCopyElementAtPosition(const AXUIElementRef& application, float x, float y,
                                         AXUIElementRef* element) {
  if (element) element->reset();
  if (!application) return kAXErrorIllegalArgument;
  native::Object hit;
  AXError status = native::axElementAtPosition(application->ref, x, y, &hit);
  if (element) *element = wrap<AXElementImpl>(hit);
  return status;
}

AXError AXUIElementGetPid(const AXUIElementRef& element, pid_t* pid) {
  if (!element) return kAXErrorIllegalArgument;
  int32_t answer = 0;
  AXError status = native::axGetPid(element->ref, &answer);
  if (status == kAXErrorSuccess && pid) *pid = answer;
  return status;
}

AXError AXUIElementPerformAction(const AXUIElementRef& element, const std::string& action) {
  if (!element) return kAXErrorIllegalArgument;
  return native::axPerformAction(element->ref, action);
}

AXError AXUIElementSetMessagingTimeout(const AXUIElementRef& element, float timeoutInSeconds) {
  if (!element) return kAXErrorIllegalArgument;
  return native::axSetMessagingTimeout(element->ref, timeoutInSeconds);
}
