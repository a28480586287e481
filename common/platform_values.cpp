// Value constructors and AXValue packing. Values are plain records in every
// backend (a native backend converts CF objects into them at its boundary),
// so these are shared.
#include "platform.h"

CFTypeRef CFStringCreate(std::string utf8) {
  auto v = std::make_shared<CFValue>();
  v->kind = CFKind::string;
  v->string = std::move(utf8);
  return v;
}

// Fills both readings of the number: 2.9 gives real 2.9 and integer 2, and -2.9 gives integer -2.
// The range tests must come before the cast, because casting NaN or a double outside int64_t is
// undefined in C++.
CFTypeRef CFNumberCreate(double value) {
  auto v = std::make_shared<CFValue>();
  v->kind = CFKind::number;
  v->real = value;
  // The integer value of a float is its truncation; out of range saturates.
  if (value != value)
    v->integer = 0;
  else if (value >= 9.2233720368547758e18)
    v->integer = INT64_MAX;
  else if (value <= -9.2233720368547758e18)
    v->integer = INT64_MIN;
  else
    v->integer = static_cast<int64_t>(value);
  return v;
}

// The integer stays exact while real rounds beyond 2^53: 9007199254740993 keeps its integer but
// gets real 9007199254740992.
CFTypeRef CFNumberCreateInt(int64_t value) {
  auto v = std::make_shared<CFValue>();
  v->kind = CFKind::number;
  v->integer = value;
  v->real = static_cast<double>(value);
  return v;
}

CFTypeRef CFBooleanCreate(bool value) {
  auto v = std::make_shared<CFValue>();
  v->kind = CFKind::boolean;
  v->boolean = value;
  return v;
}

CFTypeRef CFElementCreate(AXUIElementRef element) {
  auto v = std::make_shared<CFValue>();
  v->kind = CFKind::element;
  v->element = std::move(element);
  return v;
}

CFTypeRef CFArrayCreate(std::vector<CFTypeRef> values) {
  auto v = std::make_shared<CFValue>();
  v->kind = CFKind::array;
  v->array = std::move(values);
  return v;
}

// `value` must point to the struct that `type` names, since the cast can't check it. A null
// pointer gives a null value.
CFTypeRef AXValueCreate(AXValueType type, const void* value) {
  if (!value) return nullptr;
  auto v = std::make_shared<CFValue>();
  v->kind = CFKind::axValue;
  v->axType = type;
  switch (type) {
    // Points and sizes are kept in the matching half of rect, so axType alone tells which part has
    // meaning.
    case kAXValueCGPointType: v->rect.origin = *static_cast<const CGPoint*>(value); break;
    case kAXValueCGSizeType: v->rect.size = *static_cast<const CGSize*>(value); break;
    case kAXValueCGRectType: v->rect = *static_cast<const CGRect*>(value); break;
    case kAXValueCFRangeType: v->range = *static_cast<const CFRange*>(value); break;
    default: return nullptr;
  }
  return v;
}

// There is no conversion between kinds: a rect asked for as a point returns false. On false, `out`
// is left untouched.
bool AXValueGetValue(const CFTypeRef& value, AXValueType type, void* out) {
  if (!value || value->kind != CFKind::axValue || value->axType != type || !out) return false;
  switch (type) {
    case kAXValueCGPointType: *static_cast<CGPoint*>(out) = value->rect.origin; return true;
    case kAXValueCGSizeType: *static_cast<CGSize*>(out) = value->rect.size; return true;
    case kAXValueCGRectType: *static_cast<CGRect*>(out) = value->rect; return true;
    case kAXValueCFRangeType: *static_cast<CFRange*>(out) = value->range; return true;
    default: return false;
  }
}
