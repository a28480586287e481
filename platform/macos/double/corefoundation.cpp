// CoreFoundation as the macOS backend uses it, written from Apple's
// documentation: reference counting, CFString holding UTF-16 units with
// ranges checked, CFNumber keeping the type it was made with, CFBoolean and
// CFNull constants, CFArray and CFDictionary retaining their members (with
// the CFType callbacks), CFURL and CFAttributedString.
#include <CoreFoundation/CoreFoundation.h>

#include <cmath>
#include <cstring>

#include "objects.h"

// The callback tables are opaque to the backend; only their addresses matter.
struct CFArrayCallBacks {
  CFIndex version;
};
struct CFDictionaryKeyCallBacks {
  CFIndex version;
};
struct CFDictionaryValueCallBacks {
  CFIndex version;
};

using namespace fake;

#define CALLER __builtin_return_address(0)

namespace {

String* makeString(std::u16string units, std::string call, const void* caller) {
  auto* s = make<String>(typeString, std::move(call), caller);
  s->units = std::move(units);
  return s;
}

Object* constant(Object* object) {
  holdForever(object);
  return object;
}

String* stringOf(CFStringRef ref, const char* call) { return checked<String>(ref, call, typeString); }

void checkRange(const String* s, CFRange range, const char* call, const void* caller) {
  auto length = static_cast<CFIndex>(s->units.size());
  if (range.location < 0 || range.length < 0 || range.location > length || range.length > length - range.location)
    fail(std::string(call) + ": range {" + std::to_string(range.location) + ", " + std::to_string(range.length) +
             "} is outside a string of " + std::to_string(length) + " UTF-16 units",
         caller);
}

bool isSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// The UTF-8 bytes of one character starting at units[i]; 0 for an unpaired
// surrogate. `pair` tells whether it took two units.
int utf8Length(const std::u16string& units, size_t i, size_t end, bool* pair) {
  char16_t u = units[i];
  *pair = false;
  if (u < 0x80) return 1;
  if (u < 0x800) return 2;
  if (!isSurrogate(u)) return 3;
  if (u <= 0xDBFF && i + 1 < end && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
    *pair = true;
    return 4;
  }
  return 0;
}

bool fitsNumberType(CFNumberType type) { return type >= 1 && type <= 16; }

bool isFloatType(long type) { return type == 5 || type == 6 || type == 12 || type == 13 || type == 16; }

size_t numberSize(long type) {
  switch (type) {
    case 1: case 7: return 1;                    // SInt8, Char
    case 2: case 8: return 2;                    // SInt16, Short
    case 3: case 9: case 5: case 12: return 4;   // SInt32, Int, Float32, Float
    default: return 8;                           // SInt64, Float64, Long, LongLong, Double, CFIndex, NSInteger, CGFloat
  }
}

}  // namespace

extern "C" {

const CFAllocatorRef kCFAllocatorDefault = nullptr;
const CFArrayCallBacks kCFTypeArrayCallBacks = {0};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0};
const CFBooleanRef kCFBooleanTrue = reinterpret_cast<CFBooleanRef>(constantBoolean(true));
const CFBooleanRef kCFBooleanFalse = reinterpret_cast<CFBooleanRef>(constantBoolean(false));
const CFRunLoopMode kCFRunLoopDefaultMode =
    reinterpret_cast<CFStringRef>(constant(makeString(u"kCFRunLoopDefaultMode", "the system", nullptr)));
const CFRunLoopMode kCFRunLoopCommonModes =
    reinterpret_cast<CFStringRef>(constant(makeString(u"kCFRunLoopCommonModes", "the system", nullptr)));

CFTypeRef CFRetain(CFTypeRef cf) {
  retain(check(cf, "CFRetain"), CALLER);
  return cf;
}

void CFRelease(CFTypeRef cf) { release(check(cf, "CFRelease"), "CFRelease", CALLER); }

CFTypeID CFGetTypeID(CFTypeRef cf) { return check(cf, "CFGetTypeID")->type; }

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2) {
  Object* a = check(cf1, "CFEqual");
  Object* b = check(cf2, "CFEqual");
  if (a == b) return true;
  if (a->type != b->type) return false;
  switch (a->type) {
    case typeString: return static_cast<String*>(a)->units == static_cast<String*>(b)->units;
    case typeNumber: {
      auto* x = static_cast<Number*>(a);
      auto* y = static_cast<Number*>(b);
      return isFloatType(x->numberType) || isFloatType(y->numberType)
                 ? (isFloatType(x->numberType) ? x->real : static_cast<double>(x->integer)) ==
                       (isFloatType(y->numberType) ? y->real : static_cast<double>(y->integer))
                 : x->integer == y->integer;
    }
    case typeElement: return desk::equal(static_cast<Element*>(a)->handle, static_cast<Element*>(b)->handle);
    case typeURL: return static_cast<URL*>(a)->string->units == static_cast<URL*>(b)->string->units;
    default: return false;
  }
}

CFRange CFRangeMake(CFIndex loc, CFIndex len) { return CFRange{loc, len}; }

// Strings

CFTypeID CFStringGetTypeID(void) { return typeString; }

CFIndex CFStringGetLength(CFStringRef theString) {
  return static_cast<CFIndex>(stringOf(theString, "CFStringGetLength")->units.size());
}

CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen) {
  String* s = stringOf(theString, "CFStringGetBytes");
  checkRange(s, range, "CFStringGetBytes", CALLER);
  if (encoding != kCFStringEncodingUTF8) fail("CFStringGetBytes: the double knows only UTF-8", CALLER);
  if (isExternalRepresentation) fail("CFStringGetBytes: UTF-8 has no external representation here", CALLER);
  if (buffer && maxBufLen < 0) fail("CFStringGetBytes: negative buffer length", CALLER);
  size_t end = static_cast<size_t>(range.location + range.length);
  size_t i = static_cast<size_t>(range.location);
  CFIndex bytes = 0;
  while (i < end) {
    bool pair = false;
    int n = utf8Length(s->units, i, end, &pair);
    std::string piece;
    if (n == 0) {
      if (!lossByte) break;  // a character the encoding cannot hold stops the conversion
      piece = std::string(1, static_cast<char>(lossByte));
    } else {
      piece = textOf(s->units.substr(i, pair ? 2 : 1));
    }
    if (buffer) {
      if (bytes + static_cast<CFIndex>(piece.size()) > maxBufLen) break;
      std::memcpy(buffer + bytes, piece.data(), piece.size());
    }
    bytes += static_cast<CFIndex>(piece.size());
    i += pair ? 2 : 1;
  }
  if (usedBufLen) *usedBufLen = bytes;
  return static_cast<CFIndex>(i) - range.location;
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer) {
  String* s = stringOf(theString, "CFStringGetCharacters");
  checkRange(s, range, "CFStringGetCharacters", CALLER);
  if (range.length > 0)
    std::memcpy(buffer, s->units.data() + range.location, static_cast<size_t>(range.length) * sizeof(UniChar));
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
  if (numChars < 0 || (numChars > 0 && !chars)) fail("CFStringCreateWithCharacters: bad characters", CALLER);
  std::u16string units(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(numChars));
  return reinterpret_cast<CFStringRef>(makeString(std::move(units), "CFStringCreateWithCharacters", CALLER));
}

// Numbers

CFTypeID CFNumberGetTypeID(void) { return typeNumber; }

Boolean CFNumberIsFloatType(CFNumberRef number) {
  return isFloatType(checked<Number>(number, "CFNumberIsFloatType", typeNumber)->numberType);
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr) {
  if (!fitsNumberType(theType) || !valuePtr) fail("CFNumberCreate: bad type or value", CALLER);
  auto* n = make<Number>(typeNumber, "CFNumberCreate", CALLER);
  n->numberType = theType;
  size_t size = numberSize(theType);
  if (isFloatType(theType)) {
    if (size == 4) {
      float f = 0;
      std::memcpy(&f, valuePtr, 4);
      n->real = f;
    } else {
      std::memcpy(&n->real, valuePtr, 8);
    }
  } else {
    switch (size) {
      case 1: n->integer = *static_cast<const int8_t*>(valuePtr); break;
      case 2: { int16_t v; std::memcpy(&v, valuePtr, 2); n->integer = v; break; }
      case 4: { int32_t v; std::memcpy(&v, valuePtr, 4); n->integer = v; break; }
      default: std::memcpy(&n->integer, valuePtr, 8); break;
    }
  }
  return reinterpret_cast<CFNumberRef>(n);
}

// Converts to the type asked for; false when the value does not fit exactly
// (a fraction read as an integer, a 64-bit integer read as 32 bits...), with
// the nearest value written, as CoreFoundation does.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
  Number* n = checked<Number>(number, "CFNumberGetValue", typeNumber);
  if (!fitsNumberType(theType) || !valuePtr) fail("CFNumberGetValue: bad type or buffer", CALLER);
  bool isFloat = isFloatType(n->numberType);
  size_t size = numberSize(theType);
  if (isFloatType(theType)) {
    double v = isFloat ? n->real : static_cast<double>(n->integer);
    bool exact = isFloat || static_cast<int64_t>(v) == n->integer;
    if (size == 4) {
      auto f = static_cast<float>(v);
      std::memcpy(valuePtr, &f, 4);
      return exact && (std::isnan(v) || static_cast<double>(f) == v);
    }
    std::memcpy(valuePtr, &v, 8);
    return exact;
  }
  int64_t v = n->integer;
  bool exact = true;
  if (isFloat) {
    double r = n->real;
    if (std::isnan(r)) {
      v = 0;
      exact = false;
    } else if (r >= 9.2233720368547758e18) {
      v = INT64_MAX;
      exact = false;
    } else if (r < -9.2233720368547758e18) {
      v = INT64_MIN;
      exact = false;
    } else {
      v = static_cast<int64_t>(r);
      exact = static_cast<double>(v) == r;
    }
  }
  int64_t lo = size == 1 ? INT8_MIN : size == 2 ? INT16_MIN : size == 4 ? INT32_MIN : INT64_MIN;
  int64_t hi = size == 1 ? INT8_MAX : size == 2 ? INT16_MAX : size == 4 ? INT32_MAX : INT64_MAX;
  if (v < lo || v > hi) {
    v = v < lo ? lo : hi;
    exact = false;
  }
  switch (size) {
    case 1: *static_cast<int8_t*>(valuePtr) = static_cast<int8_t>(v); break;
    case 2: { auto x = static_cast<int16_t>(v); std::memcpy(valuePtr, &x, 2); break; }
    case 4: { auto x = static_cast<int32_t>(v); std::memcpy(valuePtr, &x, 4); break; }
    default: std::memcpy(valuePtr, &v, 8); break;
  }
  return exact;
}

// Booleans

CFTypeID CFBooleanGetTypeID(void) { return typeBoolean; }

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
  return checked<fake::Bool>(boolean, "CFBooleanGetValue", typeBoolean)->value;
}

// Arrays

CFTypeID CFArrayGetTypeID(void) { return typeArray; }

CFIndex CFArrayGetCount(CFArrayRef theArray) {
  return static_cast<CFIndex>(checked<Array>(theArray, "CFArrayGetCount", typeArray)->items.size());
}

const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx) {
  Array* a = checked<Array>(theArray, "CFArrayGetValueAtIndex", typeArray);
  if (idx < 0 || idx >= static_cast<CFIndex>(a->items.size()))
    fail("CFArrayGetValueAtIndex: index " + std::to_string(idx) + " outside an array of " +
             std::to_string(a->items.size()),
         CALLER);
  return check(a->items[static_cast<size_t>(idx)], "CFArrayGetValueAtIndex");
}

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues, const CFArrayCallBacks* callBacks) {
  if (numValues < 0 || (numValues > 0 && !values)) fail("CFArrayCreate: bad values", CALLER);
  if (callBacks && callBacks != &kCFTypeArrayCallBacks) fail("CFArrayCreate: unknown callbacks", CALLER);
  auto* a = make<Array>(typeArray, "CFArrayCreate", CALLER);
  a->retains = callBacks != nullptr;
  for (CFIndex i = 0; i < numValues; ++i) {
    Object* item = check(values[i], "CFArrayCreate");
    if (a->retains) retain(item, CALLER);
    a->items.push_back(item);
  }
  return reinterpret_cast<CFArrayRef>(a);
}

// Dictionaries

CFTypeID CFDictionaryGetTypeID(void) { return typeDictionary; }

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
  return static_cast<CFIndex>(checked<Dictionary>(theDict, "CFDictionaryGetCount", typeDictionary)->keys.size());
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values) {
  Dictionary* d = checked<Dictionary>(theDict, "CFDictionaryGetKeysAndValues", typeDictionary);
  for (size_t i = 0; i < d->keys.size(); ++i) {
    if (keys) keys[i] = d->keys[i];
    if (values) values[i] = d->values[i];
  }
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
  if (keyCallBacks != &kCFTypeDictionaryKeyCallBacks || valueCallBacks != &kCFTypeDictionaryValueCallBacks)
    fail("CFDictionaryCreate: the double knows only the CFType callbacks", CALLER);
  if (numValues < 0 || (numValues > 0 && (!keys || !values))) fail("CFDictionaryCreate: bad entries", CALLER);
  auto* d = make<Dictionary>(typeDictionary, "CFDictionaryCreate", CALLER);
  for (CFIndex i = 0; i < numValues; ++i) {
    Object* key = check(keys[i], "CFDictionaryCreate");
    Object* value = check(values[i], "CFDictionaryCreate");
    retain(key, CALLER);
    retain(value, CALLER);
    d->keys.push_back(key);
    d->values.push_back(value);
  }
  return reinterpret_cast<CFDictionaryRef>(d);
}

// URLs and attributed strings: each holds its own string, handed out under
// the Get rule.

CFTypeID CFURLGetTypeID(void) { return typeURL; }

CFStringRef CFURLGetString(CFURLRef anURL) {
  return reinterpret_cast<CFStringRef>(checked<URL>(anURL, "CFURLGetString", typeURL)->string);
}

// A URL made without a base is absolute already: it comes back retained.
CFURLRef CFURLCopyAbsoluteURL(CFURLRef relativeURL) {
  retain(checked<URL>(relativeURL, "CFURLCopyAbsoluteURL", typeURL), CALLER);
  return relativeURL;
}

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef URLString, CFURLRef baseURL) {
  String* text = stringOf(URLString, "CFURLCreateWithString");
  if (baseURL) fail("CFURLCreateWithString: the double makes no relative URLs", CALLER);
  auto* url = make<URL>(typeURL, "CFURLCreateWithString", CALLER);
  url->string = makeString(text->units, "CFURLCreateWithString (its string)", CALLER);
  return reinterpret_cast<CFURLRef>(url);
}

CFTypeID CFAttributedStringGetTypeID(void) { return typeAttributedString; }

CFStringRef CFAttributedStringGetString(CFAttributedStringRef aStr) {
  return reinterpret_cast<CFStringRef>(
      checked<AttributedString>(aStr, "CFAttributedStringGetString", typeAttributedString)->string);
}

CFAttributedStringRef CFAttributedStringCreate(CFAllocatorRef, CFStringRef str, CFDictionaryRef attributes) {
  String* text = stringOf(str, "CFAttributedStringCreate");
  if (attributes) check(attributes, "CFAttributedStringCreate", typeDictionary);
  auto* a = make<AttributedString>(typeAttributedString, "CFAttributedStringCreate", CALLER);
  a->string = makeString(text->units, "CFAttributedStringCreate (its string)", CALLER);
  return reinterpret_cast<CFAttributedStringRef>(a);
}

}  // extern "C"

namespace fake {

Object* constantBoolean(bool value) {
  static Object* const values[2] = {
      [] {
        auto* b = make<fake::Bool>(typeBoolean, "kCFBooleanFalse", nullptr);
        holdForever(b);
        return b;
      }(),
      [] {
        auto* b = make<fake::Bool>(typeBoolean, "kCFBooleanTrue", nullptr);
        b->value = true;
        holdForever(b);
        return b;
      }()};
  return values[value ? 1 : 0];
}

Object* constantNull() {
  static Object* const null = [] {
    auto* n = make<Object>(typeNull, "kCFNull", nullptr);
    holdForever(n);
    return n;
  }();
  return null;
}

}  // namespace fake
