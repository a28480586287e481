// Native-side helpers: ownership of CF objects and the conversion between
// native values and the bridge's Value. Included only by native_* files,
// never together with common/platform.h.
#pragma once

#include <ApplicationServices/ApplicationServices.h>

#include <optional>
#include <string>
#include <string_view>

#include "bridge.h"

namespace native {

// Holds one reference to a CF object for the length of a scope: what a
// Create or Copy function returned is released on every path out.
template <class T>
class Held {
 public:
  Held() = default;
  explicit Held(T ref) : ref_(ref) {}
  Held(Held&& other) noexcept : ref_(other.ref_) { other.ref_ = nullptr; }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  Held& operator=(Held&&) = delete;
  ~Held() {
    if (ref_) CFRelease(ref_);
  }
  T get() const { return ref_; }
  // For Copy functions that fill an out parameter; releases what was held.
  T* out() {
    if (ref_) CFRelease(ref_);
    ref_ = nullptr;
    return &ref_;
  }
  explicit operator bool() const { return ref_ != nullptr; }

 private:
  T ref_ = nullptr;
};

// Takes over a reference obtained under the Create/Copy rule.
Object adopt(const void* ref);
// Takes a new reference to an object obtained under the Get rule.
Object retain(const void* ref);

// The object a bridge Object holds, as the native type the caller names.
template <class T>
T as(const Object& object) {
  return static_cast<T>(const_cast<void*>(object.get()));
}

// A new native string (Create rule) holding the text; ill-formed UTF-8
// arrives as U+FFFD.
CFStringRef makeString(std::string_view text);
// The string as UTF-8; an empty text for null.
std::string readString(CFStringRef string);

// A native value of any kind as the bridge carries it; nothing for null.
std::optional<Value> readValue(CFTypeRef value, int depth = 0);
// A new native value (Create rule) for a bridge value; null when the value
// cannot be made (kind none, an AXValue of an illegal type...).
CFTypeRef makeValue(const Value& value);

}  // namespace native
