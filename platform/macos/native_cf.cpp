// Reading and making native values, and the ownership of bridge Objects.
#include "native_cf.h"

#include <vector>

#include "convert.h"

namespace native {

namespace {

void release(const void* ref) {
  if (ref) CFRelease(ref);
}

const TypeIds& typeIds() {
  static const TypeIds ids = [] {
    TypeIds t;
    t.string = CFStringGetTypeID();
    t.attributedString = CFAttributedStringGetTypeID();
    t.number = CFNumberGetTypeID();
    t.boolean = CFBooleanGetTypeID();
    t.element = AXUIElementGetTypeID();
    t.array = CFArrayGetTypeID();
    t.dictionary = CFDictionaryGetTypeID();
    t.url = CFURLGetTypeID();
    t.axValue = AXValueGetTypeID();
    return t;
  }();
  return ids;
}

void readNumber(CFNumberRef number, Value& out) {
  out.isFloat = CFNumberIsFloatType(number);
  if (!out.isFloat) {
    SInt64 integer = 0;
    if (CFNumberGetValue(number, kCFNumberSInt64Type, &integer)) {
      out.integer = integer;
      return;
    }
    out.isFloat = true;  // an integer beyond 64 bits: its nearest double
  }
  double real = 0;
  CFNumberGetValue(number, kCFNumberDoubleType, &real);
  out.real = real;
}

void readAXValue(AXValueRef value, Value& out) {
  out.axType = static_cast<AXType>(AXValueGetType(value));
  switch (out.axType) {
    case axPoint: {
      CGPoint p{};
      if (AXValueGetValue(value, kAXValueTypeCGPoint, &p)) {
        out.x = p.x;
        out.y = p.y;
      }
      break;
    }
    case axSize: {
      CGSize s{};
      if (AXValueGetValue(value, kAXValueTypeCGSize, &s)) {
        out.width = s.width;
        out.height = s.height;
      }
      break;
    }
    case axRect: {
      CGRect r{};
      if (AXValueGetValue(value, kAXValueTypeCGRect, &r)) {
        out.x = r.origin.x;
        out.y = r.origin.y;
        out.width = r.size.width;
        out.height = r.size.height;
      }
      break;
    }
    case axRange: {
      CFRange r{};
      if (AXValueGetValue(value, kAXValueTypeCFRange, &r)) {
        out.location = r.location;
        out.length = r.length;
      }
      break;
    }
    case axError: {
      AXError e = kAXErrorSuccess;
      if (AXValueGetValue(value, kAXValueTypeAXError, &e)) out.error = e;
      break;
    }
    default: break;
  }
}

void readArray(CFArrayRef array, int depth, Value& out) {
  CFIndex n = CFArrayGetCount(array);
  out.items.reserve(static_cast<size_t>(n));
  for (CFIndex i = 0; i < n; ++i)
    // An entry of no readable kind keeps its place: entries of a
    // multiple-attribute read stand for the names in order.
    out.items.push_back(readValue(CFArrayGetValueAtIndex(array, i), depth + 1).value_or(Value{}));
}

void readDictionary(CFDictionaryRef dictionary, int depth, Value& out) {
  CFIndex n = CFDictionaryGetCount(dictionary);
  out.keys.reserve(static_cast<size_t>(n));
  out.items.reserve(static_cast<size_t>(n));
  std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
  if (n > 0) CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!keys[i] || CFGetTypeID(keys[i]) != CFStringGetTypeID()) continue;  // text keys only
    out.keys.push_back(readString(static_cast<CFStringRef>(keys[i])));
    out.items.push_back(readValue(values[i], depth + 1).value_or(Value{}));
  }
}

}  // namespace

Object adopt(const void* ref) {
  if (!ref) return nullptr;
  return Object(ref, release);
}

Object retain(const void* ref) {
  if (!ref) return nullptr;
  return Object(CFRetain(ref), release);
}

CFStringRef makeString(std::string_view text) {
  std::u16string units = unitsFromText(text);
  return CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<const UniChar*>(units.data()),
                                      static_cast<CFIndex>(units.size()));
}

std::string readString(CFStringRef string) {
  if (!string) return {};
  // Lengths are UTF-16 units; the first call measures the bytes, the second
  // fills a buffer of exactly that size.
  CFIndex length = CFStringGetLength(string);
  CFRange all = CFRangeMake(0, length);
  CFIndex bytes = 0;
  CFIndex converted = CFStringGetBytes(string, all, kCFStringEncodingUTF8, 0, false, nullptr, 0, &bytes);
  std::string out;
  if (converted == length && bytes > 0) {
    out.resize(static_cast<size_t>(bytes));
    converted = CFStringGetBytes(string, all, kCFStringEncodingUTF8, 0, false,
                                 reinterpret_cast<UInt8*>(out.data()), bytes, &bytes);
    out.resize(static_cast<size_t>(bytes));
  }
  if (completeConversion(converted, length, out)) return out;
  std::u16string units(static_cast<size_t>(length), u'\0');
  CFStringGetCharacters(string, all, reinterpret_cast<UniChar*>(units.data()));
  return textFromUnits(units);
}

std::optional<Value> readValue(CFTypeRef value, int depth) {
  if (!value) return std::nullopt;
  Value out;
  CFTypeID type = CFGetTypeID(value);
  const TypeIds& ids = typeIds();
  uint32_t axType = type == ids.axValue ? static_cast<uint32_t>(AXValueGetType(static_cast<AXValueRef>(value))) : 0;
  out.kind = kindOf(ids, type, axType);
  if (depth >= maxValueDepth && (out.kind == Kind::array || out.kind == Kind::dictionary)) {
    out.kind = Kind::none;
    return out;
  }
  switch (out.kind) {
    case Kind::string: out.text = readString(static_cast<CFStringRef>(value)); break;
    case Kind::attributedString:
      out.text = readString(CFAttributedStringGetString(static_cast<CFAttributedStringRef>(value)));
      break;
    case Kind::url: {
      CFURLRef url = static_cast<CFURLRef>(value);
      Held<CFURLRef> absolute(CFURLCopyAbsoluteURL(url));
      out.text = readString(CFURLGetString(absolute ? absolute.get() : url));
      break;
    }
    case Kind::number: readNumber(static_cast<CFNumberRef>(value), out); break;
    case Kind::boolean: out.boolean = CFBooleanGetValue(static_cast<CFBooleanRef>(value)); break;
    case Kind::element: out.element = retain(value); break;
    case Kind::array: readArray(static_cast<CFArrayRef>(value), depth, out); break;
    case Kind::dictionary: readDictionary(static_cast<CFDictionaryRef>(value), depth, out); break;
    case Kind::axValue:
    case Kind::error: readAXValue(static_cast<AXValueRef>(value), out); break;
    case Kind::none: break;
  }
  return out;
}

CFTypeRef makeValue(const Value& value) {
  switch (value.kind) {
    case Kind::string: return makeString(value.text);
    case Kind::attributedString: {
      Held<CFStringRef> text(makeString(value.text));
      return text ? CFAttributedStringCreate(kCFAllocatorDefault, text.get(), nullptr) : nullptr;
    }
    case Kind::url: {
      Held<CFStringRef> text(makeString(value.text));
      return text ? CFURLCreateWithString(kCFAllocatorDefault, text.get(), nullptr) : nullptr;
    }
    case Kind::number: {
      if (value.isFloat) {
        double real = value.real;
        return CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &real);
      }
      SInt64 integer = value.integer;
      return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &integer);
    }
    case Kind::boolean: return CFRetain(value.boolean ? kCFBooleanTrue : kCFBooleanFalse);
    case Kind::element: return value.element ? CFRetain(value.element.get()) : nullptr;
    case Kind::array: {
      std::vector<Held<CFTypeRef>> held;
      std::vector<const void*> items;
      held.reserve(value.items.size());
      for (const Value& item : value.items) {
        held.emplace_back(makeValue(item));
        if (!held.back()) return nullptr;  // a list with a hole would shift its entries
        items.push_back(held.back().get());
      }
      return CFArrayCreate(kCFAllocatorDefault, items.data(), static_cast<CFIndex>(items.size()),
                           &kCFTypeArrayCallBacks);
    }
    case Kind::dictionary: {
      if (value.keys.size() != value.items.size()) return nullptr;
      std::vector<Held<CFTypeRef>> held;
      std::vector<const void*> keys, values;
      held.reserve(2 * value.items.size());
      for (size_t i = 0; i < value.items.size(); ++i) {
        held.emplace_back(makeString(value.keys[i]));
        const void* k = held.back().get();
        held.emplace_back(makeValue(value.items[i]));
        if (!k || !held.back()) return nullptr;
        keys.push_back(k);
        values.push_back(held.back().get());
      }
      return CFDictionaryCreate(kCFAllocatorDefault, keys.data(), values.data(),
                                static_cast<CFIndex>(keys.size()), &kCFTypeDictionaryKeyCallBacks,
                                &kCFTypeDictionaryValueCallBacks);
    }
    case Kind::axValue:
      switch (value.axType) {
        case axPoint: {
          CGPoint p{value.x, value.y};
          return AXValueCreate(kAXValueTypeCGPoint, &p);
        }
        case axSize: {
          CGSize s{value.width, value.height};
          return AXValueCreate(kAXValueTypeCGSize, &s);
        }
        case axRect: {
          CGRect r{{value.x, value.y}, {value.width, value.height}};
          return AXValueCreate(kAXValueTypeCGRect, &r);
        }
        case axRange: {
          CFRange r = CFRangeMake(static_cast<CFIndex>(value.location), static_cast<CFIndex>(value.length));
          return AXValueCreate(kAXValueTypeCFRange, &r);
        }
        default: return nullptr;
      }
    case Kind::error: {
      AXError e = static_cast<AXError>(value.error);
      return AXValueCreate(kAXValueTypeAXError, &e);
    }
    case Kind::none: return nullptr;
  }
  return nullptr;
}

}  // namespace native
