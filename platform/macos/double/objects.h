// The objects of the double: every CoreFoundation-style object it hands out
// is one of these, with a retain count and a record of who made, retained
// and released it. A release past the last reference aborts the run with the
// call that did it; at exit (objects.cpp) every object still referenced
// beyond what the double itself holds is listed with the call that made it,
// and the run fails.
//
// Which objects may still be referenced at exit: a program that exits from
// deep inside (std::exit after an answer) still holds its handles (elements,
// applications, events, taps) in live stack frames, as it would on a Mac, so
// those are judged by reachability: the registry hides its pointers and
// LeakSanitizer reports a handle object nothing points to any more. Values
// (strings, numbers, booleans, arrays, dictionaries, URLs, AXValues) never
// outlive the native call that read or made them, so any still referenced at
// exit is a leak, whatever the build.
//
// Included only by the double's native-side files, never together with
// common/platform.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "desk.h"

namespace fake {

// CFGetTypeID answers, one per class the double implements.
enum TypeId : unsigned long {
  typeString = 7,
  typeNumber,
  typeBoolean,
  typeArray,
  typeDictionary,
  typeURL,
  typeAttributedString,
  typeElement,
  typeAXValue,
  typeEvent,
  typeEventSource,
  typeMachPort,
  typeRunLoopSource,
  typeRunLoop,
  typeApplication,
  typeMonitor,
  typeNull,  // kCFNull: an entry of no readable kind
};

struct Object {
  TypeId type = typeString;
  int64_t count = 1;       // references; the caller of a Create or Copy call holds the first
  int64_t baseCount = 0;   // what the double itself holds and gives back at exit
  bool dead = false;       // released to zero: any further use aborts
  std::string madeBy;      // the call that made it, with its argument where that helps
  const void* madeAt = nullptr;  // the caller's address
  std::vector<std::pair<char, const void*>> history;  // '+' retain, '-' release, with the caller
  virtual ~Object() = default;
  // Lets go of the objects this one holds (at its last release).
  virtual void dropMembers() {}
};

void registerObject(Object* object, TypeId type, std::string call, const void* caller);

// A new object (count 1, held by the caller) made by `call`.
template <class T>
T* make(TypeId type, std::string call, const void* caller) {
  T* object = new T();
  registerObject(object, type, std::move(call), caller);
  return object;
}

// Checks that `ref` is a live object of the double (of `type` unless it is
// 0) and answers it; anything else aborts, naming `call`.
Object* check(const void* ref, const char* call, unsigned long type = 0);
template <class T>
T* checked(const void* ref, const char* call, TypeId type) {
  return static_cast<T*>(check(ref, call, type));
}

void retain(Object* object, const void* caller);
void release(Object* object, const char* call, const void* caller);

// Marks an object as held by the double itself (constants, the run loop):
// at exit it must be back at exactly that count.
void holdForever(Object* object);

[[noreturn]] void fail(const std::string& problem, const void* caller);

// The objects the double's classes hold.
struct String : Object {
  std::u16string units;
};
struct Number : Object {
  long numberType = 0;  // the CFNumberType it was made with
  int64_t integer = 0;
  double real = 0;
};
struct Bool : Object {
  bool value = false;
};
struct Array : Object {
  std::vector<Object*> items;
  bool retains = true;
  void dropMembers() override;
};
struct Dictionary : Object {
  std::vector<Object*> keys, values;
  void dropMembers() override;
};
struct URL : Object {
  String* string = nullptr;
  void dropMembers() override;
};
struct AttributedString : Object {
  String* string = nullptr;
  void dropMembers() override;
};
struct Element : Object {
  desk::Handle handle;
};
struct AXValue : Object {
  uint32_t valueType = 0;
  unsigned char bytes[32] = {};
};
struct Handled : Object {  // events, sources, applications, monitors
  desk::Handle handle;
};
struct MachPort : Object {
  desk::Handle tap;
  bool valid = true;
};
struct RunLoopSource : Object {
  desk::Handle source;
  MachPort* port = nullptr;
  void dropMembers() override;
};

// Gives back what the system holds at exit (the run loop's sources), before
// the leak check (events.cpp).
void dropWhatTheSystemHolds();

// The constants (corefoundation.cpp).
Object* constantBoolean(bool value);
Object* constantNull();

// Text of the double: UTF-8 from the simulator to UTF-16 units and back. A
// three-byte encoding of a surrogate (as a cut pair is stored) becomes that
// single unit, so the backend meets the unpaired surrogates of real apps.
std::u16string unitsOf(const std::string& text);
std::string textOf(const std::u16string& units);

// A new object tree for a value the simulator answered (Create rule: the
// caller holds the top), and the value an object tree stands for.
Object* fromValue(const desk::Value& value, const std::string& call, const void* caller);
std::optional<desk::Value> toValue(const Object* object, const char* call);

}  // namespace fake
