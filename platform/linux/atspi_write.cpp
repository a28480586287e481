// The write side of the accessibility API: setting attributes, the settable
// test and actions.
//
// Not done yet (Real Linux desktops, 2 of 3): every write is refused with the
// status the native platform gives for what an element does not support, and
// nothing is reported settable, so no program ever believes a write landed.
#include "linux.h"

AXError AXUIElementSetAttributeValue(const AXUIElementRef& element, const std::string& /*attribute*/,
                                     const CFTypeRef& /*value*/) {
  if (!element) return kAXErrorIllegalArgument;
  if (!lnx::connected()) return kAXErrorAPIDisabled;
  return kAXErrorAttributeUnsupported;
}

AXError AXUIElementIsAttributeSettable(const AXUIElementRef& element, const std::string& /*attribute*/,
                                       bool* settable) {
  if (!element) return kAXErrorIllegalArgument;
  if (!lnx::connected()) return kAXErrorAPIDisabled;
  if (settable) *settable = false;
  return kAXErrorSuccess;
}

AXError AXUIElementPerformAction(const AXUIElementRef& element, const std::string& /*action*/) {
  if (!element) return kAXErrorIllegalArgument;
  if (!lnx::connected()) return kAXErrorAPIDisabled;
  return kAXErrorActionUnsupported;
}
