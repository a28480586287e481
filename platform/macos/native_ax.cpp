// The accessibility API: every call converts its names and values at the
// bridge and releases what it copied on every path.
#include <vector>

#include "native_cf.h"

namespace native {

namespace {

AXUIElementRef elementOf(const Object& element) { return as<AXUIElementRef>(element); }

// What a Copy function put in `copied`, as the bridge carries it.
void deliver(CFTypeRef copied, std::optional<Value>* value) {
  if (value) *value = readValue(copied);
}

}  // namespace

bool axIsProcessTrusted() { return AXIsProcessTrusted(); }

Object axCreateApplication(int32_t pid) { return adopt(AXUIElementCreateApplication(pid)); }

Object axCreateSystemWide() { return adopt(AXUIElementCreateSystemWide()); }

bool cfEqual(const Object& a, const Object& b) {
  if (!a || !b) return a == b;
  return CFEqual(a.get(), b.get());
}

int32_t axCopyAttribute(const Object& element, const std::string& name, std::optional<Value>* value) {
  if (value) value->reset();
  Held<CFStringRef> attribute(makeString(name));
  Held<CFTypeRef> copied;
  AXError status = AXUIElementCopyAttributeValue(elementOf(element), attribute.get(), copied.out());
  deliver(copied.get(), value);
  return status;
}

int32_t axCopyMultiple(const Object& element, const std::vector<std::string>& names, uint32_t options,
                       std::optional<Value>* values) {
  if (values) values->reset();
  std::vector<Held<CFStringRef>> held;
  std::vector<const void*> list;
  held.reserve(names.size());
  for (const std::string& name : names) {
    held.emplace_back(makeString(name));
    list.push_back(held.back().get());
  }
  Held<CFArrayRef> attributes(
      CFArrayCreate(kCFAllocatorDefault, list.data(), static_cast<CFIndex>(list.size()), &kCFTypeArrayCallBacks));
  Held<CFArrayRef> copied;
  AXError status = AXUIElementCopyMultipleAttributeValues(
      elementOf(element), attributes.get(), static_cast<AXCopyMultipleAttributeOptions>(options), copied.out());
  deliver(copied.get(), values);
  return status;
}

int32_t axCopyParameterized(const Object& element, const std::string& name, const Value& parameter,
                            std::optional<Value>* value) {
  if (value) value->reset();
  Held<CFStringRef> attribute(makeString(name));
  Held<CFTypeRef> argument(makeValue(parameter));
  if (!argument) return kAXErrorIllegalArgument;
  Held<CFTypeRef> copied;
  AXError status = AXUIElementCopyParameterizedAttributeValue(elementOf(element), attribute.get(),
                                                              argument.get(), copied.out());
  deliver(copied.get(), value);
  return status;
}

int32_t axSetAttribute(const Object& element, const std::string& name, const Value& value) {
  Held<CFStringRef> attribute(makeString(name));
  Held<CFTypeRef> native(makeValue(value));
  if (!native) return kAXErrorIllegalArgument;
  return AXUIElementSetAttributeValue(elementOf(element), attribute.get(), native.get());
}

int32_t axIsSettable(const Object& element, const std::string& name, bool* settable) {
  Held<CFStringRef> attribute(makeString(name));
  Boolean answer = false;
  AXError status = AXUIElementIsAttributeSettable(elementOf(element), attribute.get(), &answer);
  if (status == kAXErrorSuccess && settable) *settable = answer;
  return status;
}

int32_t axElementAtPosition(const Object& application, float x, float y, Object* element) {
  if (element) element->reset();
  AXUIElementRef hit = nullptr;
  AXError status = AXUIElementCopyElementAtPosition(elementOf(application), x, y, &hit);
  Object owned = adopt(hit);
  if (element) *element = owned;
  return status;
}

int32_t axGetPid(const Object& element, int32_t* pid) {
  pid_t answer = 0;
  AXError status = AXUIElementGetPid(elementOf(element), &answer);
  if (status == kAXErrorSuccess && pid) *pid = answer;
  return status;
}

int32_t axPerformAction(const Object& element, const std::string& action) {
  Held<CFStringRef> name(makeString(action));
  return AXUIElementPerformAction(elementOf(element), name.get());
}

int32_t axSetMessagingTimeout(const Object& element, float seconds) {
  return AXUIElementSetMessagingTimeout(elementOf(element), seconds);
}

}  // namespace native
