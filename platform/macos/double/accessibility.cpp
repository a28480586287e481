// The accessibility API (AXUIElement, AXValue) over the simulated desktop.
// Every Copy call hands out a new object tree the caller must release; a
// multiple-attribute read puts an AXValue of type kAXValueTypeAXError in the
// place of each attribute that failed, as the system does.
#include <ApplicationServices/ApplicationServices.h>

#include <cstring>

#include "objects.h"

using namespace fake;

// Implements the accessibility entry points by translating between native objects and the
// simulator's own types. A call checks its references, turns them into a handle, a std::string or
// a desk::Value, asks the matching desk function, casts the returned number to AXError and wraps
// any answer in new objects. The file keeps no state of its own: an Element carries just a
// desk::Handle, and what it refers to lives in the simulator. Misuse such as a null out pointer
// goes to fail, while ordinary refusals come back as a status.
#define CALLER __builtin_return_address(0)

namespace {

Element* elementOf(AXUIElementRef ref, const char* call) { return checked<Element>(ref, call, typeElement); }

// Attribute and action names are stored as UTF-16 units, and the simulator takes them as
// std::string, so names pass through here before each desk call.
std::string nameOf(CFStringRef ref, const char* call) {
  return textOf(checked<String>(ref, call, typeString)->units);
}

// What a Copy call puts in its out parameter: a new tree, or NULL.
CFTypeRef handOut(const std::optional<desk::Value>& value, const std::string& call, const void* caller) {
  // An empty answer becomes NULL, so a caller's out parameter is overwritten even when the read
  // gave nothing.
  if (!value) return nullptr;
  return fromValue(*value, call, caller);
}

// An empty handle gives NULL instead of an Element that refers to nothing. The caller address is a
// parameter because CALLER has to be expanded in the entry point itself; expanded here, it would
// name a place in this file rather than the code that made the call.
Element* makeElement(desk::Handle handle, const char* call, const void* caller) {
  if (!handle) return nullptr;
  auto* e = make<Element>(typeElement, call, caller);
  e->handle = std::move(handle);
  return e;
}

// The number of bytes to copy for each packed type, such as 16 for a CGPoint and 32 for a CGRect.
// Zero marks a type that cannot be packed, which AXValueCreate uses as its test. A new type must
// be added here, and the AXValue byte buffer must hold the largest size.
size_t packedSize(AXValueType type) {
  switch (type) {
    case kAXValueTypeCGPoint: return sizeof(CGPoint);
    case kAXValueTypeCGSize: return sizeof(CGSize);
    case kAXValueTypeCGRect: return sizeof(CGRect);
    case kAXValueTypeCFRange: return sizeof(CFRange);
    case kAXValueTypeAXError: return sizeof(AXError);
    default: return 0;
  }
}

}  // namespace

extern "C" {

Boolean AXIsProcessTrusted(void) { return desk::trusted(); }

CFTypeID AXUIElementGetTypeID(void) { return typeElement; }

AXUIElementRef AXUIElementCreateApplication(pid_t pid) {
  return reinterpret_cast<AXUIElementRef>(
      makeElement(desk::createApplication(pid), "AXUIElementCreateApplication", CALLER));
}

AXUIElementRef AXUIElementCreateSystemWide(void) {
  return reinterpret_cast<AXUIElementRef>(
      makeElement(desk::createSystemWide(), "AXUIElementCreateSystemWide", CALLER));
}

AXError AXUIElementCopyAttributeValue(AXUIElementRef element, CFStringRef attribute, CFTypeRef* value) {
  Element* e = elementOf(element, "AXUIElementCopyAttributeValue");
  std::string name = nameOf(attribute, "AXUIElementCopyAttributeValue");
  if (!value) fail("AXUIElementCopyAttributeValue: no place for the value", CALLER);
  std::optional<desk::Value> answer;
  // Status and answer are independent: the answer is handed out whatever the status is, so a
  // failed read gives NULL only because the simulator left the answer empty.
  auto status = static_cast<AXError>(desk::copyAttribute(e->handle, name, &answer));
  *value = handOut(answer, "AXUIElementCopyAttributeValue(" + name + ")", CALLER);
  return status;
}

AXError AXUIElementCopyMultipleAttributeValues(AXUIElementRef element, CFArrayRef attributes,
                                               AXCopyMultipleAttributeOptions options, CFArrayRef* values) {
  Element* e = elementOf(element, "AXUIElementCopyMultipleAttributeValues");
  Array* list = checked<Array>(attributes, "AXUIElementCopyMultipleAttributeValues", typeArray);
  if (!values) fail("AXUIElementCopyMultipleAttributeValues: no place for the values", CALLER);
  std::vector<std::string> names;
  // Names are collected in list order, which the simulator needs to line its answers up with the
  // request.
  for (Object* item : list->items) names.push_back(nameOf(reinterpret_cast<CFStringRef>(item), "AXUIElementCopyMultipleAttributeValues"));
  std::optional<desk::Value> answer;
  auto status = static_cast<AXError>(desk::copyMultiple(e->handle, names, options, &answer));
  // The result is about to be cast to CFArrayRef, so any other kind would be a mistyped reference
  // in the caller's hands. No answer at all is accepted and becomes NULL.
  if (answer && answer->kind != native::Kind::array)
    fail("the simulator answered a multiple-attribute read with no array", CALLER);
  *values = reinterpret_cast<CFArrayRef>(handOut(answer, "AXUIElementCopyMultipleAttributeValues", CALLER));
  return status;
}

AXError AXUIElementCopyParameterizedAttributeValue(AXUIElementRef element, CFStringRef parameterizedAttribute,
                                                   CFTypeRef parameter, CFTypeRef* result) {
  Element* e = elementOf(element, "AXUIElementCopyParameterizedAttributeValue");
  std::string name = nameOf(parameterizedAttribute, "AXUIElementCopyParameterizedAttributeValue");
  Object* p = check(parameter, "AXUIElementCopyParameterizedAttributeValue");
  if (!result) fail("AXUIElementCopyParameterizedAttributeValue: no place for the value", CALLER);
  // The parameter is converted to a desk::Value, so the simulator never sees the native object.
  // One with no such form ends the call before the simulator is asked and before *result is
  // written.
  std::optional<desk::Value> argument = toValue(p, "AXUIElementCopyParameterizedAttributeValue");
  if (!argument) return kAXErrorIllegalArgument;
  std::optional<desk::Value> answer;
  auto status = static_cast<AXError>(desk::copyParameterized(e->handle, name, *argument, &answer));
  *result = handOut(answer, "AXUIElementCopyParameterizedAttributeValue(" + name + ")", CALLER);
  return status;
}

AXError AXUIElementSetAttributeValue(AXUIElementRef element, CFStringRef attribute, CFTypeRef value) {
  Element* e = elementOf(element, "AXUIElementSetAttributeValue");
  std::string name = nameOf(attribute, "AXUIElementSetAttributeValue");
  // The value is converted before the simulator is called, so an unconvertible one returns
  // kAXErrorIllegalArgument and leaves the attribute unchanged.
  std::optional<desk::Value> v = toValue(check(value, "AXUIElementSetAttributeValue"), "AXUIElementSetAttributeValue");
  if (!v) return kAXErrorIllegalArgument;
  return static_cast<AXError>(desk::setAttribute(e->handle, name, *v));
}

AXError AXUIElementIsAttributeSettable(AXUIElementRef element, CFStringRef attribute, Boolean* settable) {
  Element* e = elementOf(element, "AXUIElementIsAttributeSettable");
  std::string name = nameOf(attribute, "AXUIElementIsAttributeSettable");
  if (!settable) fail("AXUIElementIsAttributeSettable: no place for the answer", CALLER);
  // The simulator writes a bool, while the API's Boolean is an unsigned char, so the answer goes
  // through a local. It starts false, which is what the caller reads if the simulator writes
  // nothing.
  bool answer = false;
  auto status = static_cast<AXError>(desk::isSettable(e->handle, name, &answer));
  *settable = answer;
  return status;
}

AXError AXUIElementCopyElementAtPosition(AXUIElementRef application, float x, float y, AXUIElementRef* element) {
  Element* app = elementOf(application, "AXUIElementCopyElementAtPosition");
  if (!element) fail("AXUIElementCopyElementAtPosition: no place for the element", CALLER);
  // The handle starts empty, so when no element is hit and the simulator leaves it so, makeElement
  // turns it into NULL and the caller has nothing to release.
  desk::Handle hit;
  auto status = static_cast<AXError>(desk::elementAtPosition(app->handle, x, y, &hit));
  *element = reinterpret_cast<AXUIElementRef>(makeElement(hit, "AXUIElementCopyElementAtPosition", CALLER));
  return status;
}

AXError AXUIElementGetPid(AXUIElementRef element, pid_t* pid) {
  Element* e = elementOf(element, "AXUIElementGetPid");
  if (!pid) fail("AXUIElementGetPid: no place for the pid", CALLER);
  // The simulator fills an int32_t, which is then stored as a pid_t; the caller reads 0 if it is
  // left unwritten.
  int32_t answer = 0;
  auto status = static_cast<AXError>(desk::getPid(e->handle, &answer));
  *pid = answer;
  return status;
}

AXError AXUIElementPerformAction(AXUIElementRef element, CFStringRef action) {
  Element* e = elementOf(element, "AXUIElementPerformAction");
  return static_cast<AXError>(desk::performAction(e->handle, nameOf(action, "AXUIElementPerformAction")));
}

AXError AXUIElementSetMessagingTimeout(AXUIElementRef element, float timeoutInSeconds) {
  Element* e = elementOf(element, "AXUIElementSetMessagingTimeout");
  return static_cast<AXError>(desk::setMessagingTimeout(e->handle, timeoutInSeconds));
}

CFTypeID AXValueGetTypeID(void) { return typeAXValue; }

AXValueRef AXValueCreate(AXValueType theType, const void* valuePtr) {
  // The type is tested before the pointer, so an unsupported type such as kAXValueTypeIllegal
  // returns NULL even when valuePtr is null too.
  size_t size = packedSize(theType);
  if (!size) return nullptr;
  if (!valuePtr) fail("AXValueCreate: no value", CALLER);
  auto* v = make<AXValue>(typeAXValue, "AXValueCreate", CALLER);
  v->valueType = theType;
  // The bytes are copied into the object, so the caller's variable may go out of scope as soon as
  // the call returns.
  std::memcpy(v->bytes, valuePtr, size);
  return reinterpret_cast<AXValueRef>(v);
}

AXValueType AXValueGetType(AXValueRef value) {
  return static_cast<AXValueType>(checked<AXValue>(value, "AXValueGetType", typeAXValue)->valueType);
}

// Unpacks only a value of the type asked for, as the system does.
Boolean AXValueGetValue(AXValueRef value, AXValueType theType, void* valuePtr) {
  AXValue* v = checked<AXValue>(value, "AXValueGetValue", typeAXValue);
  if (!valuePtr) fail("AXValueGetValue: no place for the value", CALLER);
  // The sizes alone could not catch a mismatch: a CGPoint and a CGSize are both 16 bytes, and
  // reading one as the other would succeed with the wrong meaning. On a mismatch valuePtr is left
  // untouched.
  if (v->valueType != theType) return false;
  std::memcpy(valuePtr, v->bytes, packedSize(theType));
  return true;
}

}  // extern "C"
