// Ownership checking of the double's objects, its text conversion, and the
// object trees for the simulator's values.
#include "objects.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "utf8.h"

// Present when the double runs under the sanitizers: symbolized addresses and
// stacks, and a way to keep released objects (kept for the messages) out of
// the leak report.
extern "C" {
// Weak symbols resolve to null when no sanitizer runtime is linked in, so each use below tests the
// function's address before the call.
void __sanitizer_symbolize_pc(void* pc, const char* fmt, char* out_buf, size_t out_buf_size) __attribute__((weak));
void __sanitizer_print_stack_trace() __attribute__((weak));
void __lsan_ignore_object(const void* p) __attribute__((weak));
}

namespace fake {

namespace {

// Objects by hidden address (the complement), so that the registry itself
// keeps nothing reachable for LeakSanitizer.
uintptr_t hide(const void* p) { return ~reinterpret_cast<uintptr_t>(p); }
Object* reveal(uintptr_t h) { return reinterpret_cast<Object*>(~h); }

// Entries are added and never removed, and the objects are never freed. An address is therefore
// not reused, and a stale pointer still leads to its own history.
struct Registry {
  std::unordered_set<uintptr_t> all;  // every object ever made; released ones stay, marked dead
  std::vector<uintptr_t> order;       // the same, in the order they were made
};

// Allocated and never deleted, because the exit check reads it after static destructors have run.
Registry& registry() {
  static auto* r = new Registry();
  return *r;
}

// Tries the sanitizer's symbolizer, then the dynamic symbol table, then prints the bare address.
std::string where(const void* pc) {
  if (!pc) return "?";
  char buffer[512] = {};
  if (__sanitizer_symbolize_pc) {
    // The return address points after the call; one byte back is inside it.
    __sanitizer_symbolize_pc(const_cast<char*>(static_cast<const char*>(pc)) - 1, "%f %S", buffer, sizeof buffer);
    if (buffer[0]) return buffer;
  }
  Dl_info info{};
  // dladdr can find the library yet no symbol, which leaves dli_sname null.
  if (dladdr(pc, &info) && info.dli_sname) return info.dli_sname;
  std::snprintf(buffer, sizeof buffer, "%p", pc);
  return buffer;
}

const char* typeName(unsigned long type) {
  switch (type) {
    case typeString: return "CFString";
    case typeNumber: return "CFNumber";
    case typeBoolean: return "CFBoolean";
    case typeArray: return "CFArray";
    case typeDictionary: return "CFDictionary";
    case typeURL: return "CFURL";
    case typeAttributedString: return "CFAttributedString";
    case typeElement: return "AXUIElement";
    case typeAXValue: return "AXValue";
    case typeEvent: return "CGEvent";
    case typeEventSource: return "CGEventSource";
    case typeMachPort: return "CFMachPort";
    case typeRunLoopSource: return "CFRunLoopSource";
    case typeRunLoop: return "CFRunLoop";
    case typeApplication: return "NSRunningApplication";
    case typeMonitor: return "event monitor";
    case typeNull: return "CFNull";
  }
  return "unknown class";
}

// The creating reference is not in the history, and recording stops after 32 entries, so a busy
// object shows only its earliest retains and releases.
std::string describe(const Object* object) {
  std::string out = std::string(typeName(object->type)) + " made by " + object->madeBy + " in " + where(object->madeAt);
  for (const auto& [op, pc] : object->history) {
    out += op == '+' ? "\n    retained in " : "\n    released in ";
    out += pc ? where(pc) : "the double (a container's or the system's last release)";
  }
  return out;
}

// A new TypeId falls to the default and is then not counted at exit until it is listed here.
bool isValueType(TypeId type) {
  switch (type) {
    case typeString:
    case typeNumber:
    case typeBoolean:
    case typeArray:
    case typeDictionary:
    case typeURL:
    case typeAttributedString:
    case typeAXValue:
    case typeNull: return true;
    default: return false;
  }
}

// The null caller makes describe() name the double instead of an address.
void releaseMember(Object* member) { release(member, "a container's last release", nullptr); }

}  // namespace

void registerObject(Object* object, TypeId type, std::string call, const void* caller) {
  object->type = type;
  object->madeBy = std::move(call);
  object->madeAt = caller;
  registry().all.insert(hide(object));
  registry().order.push_back(hide(object));
}

// abort() skips exit handlers and destructors, so the leak check does not run after a failure.
void fail(const std::string& problem, const void* caller) {
  std::fprintf(stderr, "\nmacOS double: %s\n", problem.c_str());
  if (caller) std::fprintf(stderr, "  (the call came from %s)\n", where(caller).c_str());
  if (__sanitizer_print_stack_trace) __sanitizer_print_stack_trace();
  std::fflush(stderr);
  std::abort();
}

Object* check(const void* ref, const char* call, unsigned long type) {
  if (!ref) fail(std::string(call) + " got NULL", nullptr);
  // The lookup compares addresses only, so a foreign pointer is rejected before any of its fields
  // is read.
  if (!registry().all.count(hide(ref)))
    fail(std::string(call) + " got a pointer that is no object of the double", nullptr);
  auto* object = const_cast<Object*>(static_cast<const Object*>(ref));
  if (object->dead)
    fail(std::string(call) + " used an object after its last release: " + describe(object), nullptr);
  // TypeId values start at 7, which leaves 0 free to mean any type.
  if (type && object->type != type)
    fail(std::string(call) + " expects a " + typeName(type) + " and got a " + describe(object), nullptr);
  return object;
}

// Does not test `dead` itself: pass an object that check() has accepted. The count stays exact
// after the history is full.
void retain(Object* object, const void* caller) {
  ++object->count;
  if (object->history.size() < 32) object->history.emplace_back('+', caller);
}

// With one retain after creation the count is 2: the first release leaves 1, the second reaches 0
// and marks the object dead, and a third aborts at the test below.
void release(Object* object, const char* call, const void* caller) {
  if (object->dead)
    fail(std::string(call) + " released an object past its last reference: " + describe(object), caller);
  if (object->history.size() < 32) object->history.emplace_back('-', caller);
  if (--object->count > 0) return;
  // A held object has a baseCount above 0, so reaching zero means someone gave back a reference
  // that was the double's own.
  if (object->baseCount > 0)
    fail(std::string(call) + " released an object the system owns (a Get-rule value): " + describe(object), caller);
  object->dead = true;
  // Kept for the messages of a later misuse; no longer the program's.
  if (__lsan_ignore_object) __lsan_ignore_object(object);
  // Can cascade: an array's last release may be the last one for its items, and for theirs in
  // turn.
  object->dropMembers();
}

// Takes the present count as the baseline, so call it before handing the object out; later retains
// count as the program's.
void holdForever(Object* object) {
  object->baseCount = object->count;
  if (__lsan_ignore_object) __lsan_ignore_object(object);
}

void Array::dropMembers() {
  // A non-retaining array owns no references, so it only forgets its items.
  if (retains)
    for (Object* item : items) releaseMember(item);
  items.clear();
}

// Keys and values each own a reference; an object stored as both needs two.
void Dictionary::dropMembers() {
  for (Object* key : keys) releaseMember(key);
  for (Object* value : values) releaseMember(value);
  keys.clear();
  values.clear();
}

void URL::dropMembers() { releaseMember(string); }
void AttributedString::dropMembers() { releaseMember(string); }

void RunLoopSource::dropMembers() {
  // Gives back the reference taken when the source was created from its port.
  if (port) releaseMember(port);
}

// ---------------------------------------------------------------------------
// At exit, after every static destructor of the program: the values still
// referenced are leaks.

namespace {

__attribute__((destructor)) void checkAtExit() {
  // Must come first, or references held by the run loop would still be counted.
  dropWhatTheSystemHolds();
  int leaks = 0;
  std::string report;
  for (uintptr_t h : registry().order) {
    Object* object = reveal(h);
    // A constant with baseCount 1 passes at count 1 and is reported at 2. A leaked container's
    // retained items are listed too, since their counts never dropped.
    if (object->dead || !isValueType(object->type) || object->count <= object->baseCount) continue;
    ++leaks;
    report += "  " + describe(object) + "\n";
  }
  if (!leaks) return;
  std::fprintf(stderr, "\nmacOS double: %d object(s) made by a Create or Copy call were never released:\n%s",
               leaks, report.c_str());
  std::fflush(stderr);
  // Replaces the program's own exit status and skips stdio flushing, hence the fflush above.
  _exit(70);
}

}  // namespace

// ---------------------------------------------------------------------------
// Text

std::u16string unitsOf(const std::string& text) {
  std::u16string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    unsigned char b = s[i];
    // An invalid byte gives U+FFFD and advances by one, so decoding resumes at the next byte: 41
    // FF 42 becomes A, U+FFFD, B.
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0 && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
      cp = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
      len = 2;
      // Overlong forms are refused: C1 81 decodes to 0x41, so both bytes become one U+FFFD.
      if (cp < 0x80) cp = 0xFFFD;
    } else if ((b & 0xF0) == 0xE0 && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80) {
      // For example, ED A0 80 gives 0xD000 + 0x800 = 0xD800, a lone high surrogate.
      cp = ((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      len = 3;
      if (cp < 0x800) cp = 0xFFFD;  // surrogates pass: a cut pair stays one unit
    } else if ((b & 0xF8) == 0xF0 && i + 3 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80 &&
               (s[i + 3] & 0xC0) == 0x80) {
      cp = ((b & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
      len = 4;
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
    }
    i += len;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give D83D DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string textOf(const std::u16string& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // The reverse: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and the extra increment
      // skips the low half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // An unpaired surrogate is lost here, so text that unitsOf() turned into one does not
      // survive the round trip.
      cp = 0xFFFD;
    }
    appendUtf8(out, cp);
  }
  return out;
}

}  // namespace fake
