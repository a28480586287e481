// The simulator's answers as trees of the double's objects, and objects the
// backend made (parameters, values to set) as the simulator's values.
#include <ApplicationServices/ApplicationServices.h>

#include <cstring>

#include "objects.h"

namespace fake {

namespace {

Object* shared(Object* constant, const void* caller) {
  retain(constant, caller);
  return constant;
}

template <class T>
Object* packed(uint32_t type, const T& value, const std::string& call, const void* caller) {
  auto* v = make<AXValue>(typeAXValue, call, caller);
  v->valueType = type;
  static_assert(sizeof(T) <= sizeof v->bytes);
  std::memcpy(v->bytes, &value, sizeof(T));
  return v;
}

template <class T>
T unpacked(const AXValue* v) {
  T out{};
  std::memcpy(&out, v->bytes, sizeof(T));
  return out;
}

}  // namespace

Object* fromValue(const desk::Value& value, const std::string& call, const void* caller) {
  switch (value.kind) {
    case native::Kind::none: return shared(constantNull(), caller);
    case native::Kind::string: {
      auto* s = make<String>(typeString, call, caller);
      s->units = unitsOf(value.text);
      return s;
    }
    case native::Kind::number: {
      auto* n = make<Number>(typeNumber, call, caller);
      // Applications answer integers as 32-bit numbers when they fit, as
      // AppKit's do, and fractions as doubles.
      if (value.isFloat) {
        n->numberType = kCFNumberFloat64Type;
        n->real = value.real;
      } else {
        n->numberType = value.integer >= INT32_MIN && value.integer <= INT32_MAX ? kCFNumberSInt32Type
                                                                                 : kCFNumberSInt64Type;
        n->integer = value.integer;
      }
      return n;
    }
    case native::Kind::boolean: return shared(constantBoolean(value.boolean), caller);
    case native::Kind::element: {
      auto* e = make<Element>(typeElement, call, caller);
      e->handle = value.element;
      return e;
    }
    case native::Kind::array: {
      auto* a = make<Array>(typeArray, call, caller);
      for (const desk::Value& item : value.items) a->items.push_back(fromValue(item, call + " (an entry)", caller));
      return a;
    }
    case native::Kind::dictionary: {
      auto* d = make<Dictionary>(typeDictionary, call, caller);
      for (size_t i = 0; i < value.items.size() && i < value.keys.size(); ++i) {
        auto* key = make<String>(typeString, call + " (a key)", caller);
        key->units = unitsOf(value.keys[i]);
        d->keys.push_back(key);
        d->values.push_back(fromValue(value.items[i], call + " (an entry)", caller));
      }
      return d;
    }
    case native::Kind::url:
    case native::Kind::attributedString: {
      auto* s = make<String>(typeString, call + " (its string)", caller);
      s->units = unitsOf(value.text);
      if (value.kind == native::Kind::url) {
        auto* u = make<URL>(typeURL, call, caller);
        u->string = s;
        return u;
      }
      auto* a = make<AttributedString>(typeAttributedString, call, caller);
      a->string = s;
      return a;
    }
    case native::Kind::axValue:
      switch (value.axType) {
        case native::axPoint: return packed(kAXValueTypeCGPoint, CGPoint{value.x, value.y}, call, caller);
        case native::axSize: return packed(kAXValueTypeCGSize, CGSize{value.width, value.height}, call, caller);
        case native::axRect:
          return packed(kAXValueTypeCGRect, CGRect{{value.x, value.y}, {value.width, value.height}}, call, caller);
        case native::axRange:
          return packed(kAXValueTypeCFRange,
                        CFRange{static_cast<CFIndex>(value.location), static_cast<CFIndex>(value.length)}, call,
                        caller);
        default: return shared(constantNull(), caller);
      }
    case native::Kind::error:
      return packed(kAXValueTypeAXError, static_cast<AXError>(value.error), call, caller);
  }
  return shared(constantNull(), caller);
}

std::optional<desk::Value> toValue(const Object* object, const char* call) {
  desk::Value out;
  switch (object->type) {
    case typeString:
      out.kind = native::Kind::string;
      out.text = textOf(static_cast<const String*>(object)->units);
      break;
    case typeNumber: {
      auto* n = static_cast<const Number*>(object);
      out.kind = native::Kind::number;
      out.isFloat = n->numberType == kCFNumberFloat64Type || n->numberType == kCFNumberDoubleType ||
                    n->numberType == 5 || n->numberType == 12 || n->numberType == 16;
      out.integer = out.isFloat ? static_cast<int64_t>(n->real) : n->integer;
      out.real = out.isFloat ? n->real : static_cast<double>(n->integer);
      break;
    }
    case typeBoolean:
      out.kind = native::Kind::boolean;
      out.boolean = static_cast<const Bool*>(object)->value;
      break;
    case typeElement:
      out.kind = native::Kind::element;
      out.element = static_cast<const Element*>(object)->handle;
      break;
    case typeArray:
      out.kind = native::Kind::array;
      for (const Object* item : static_cast<const Array*>(object)->items) {
        auto v = toValue(check(item, call), call);
        if (!v) return std::nullopt;
        out.items.push_back(std::move(*v));
      }
      break;
    case typeDictionary: {
      auto* d = static_cast<const Dictionary*>(object);
      out.kind = native::Kind::dictionary;
      for (size_t i = 0; i < d->keys.size(); ++i) {
        auto k = toValue(check(d->keys[i], call, typeString), call);
        auto v = toValue(check(d->values[i], call), call);
        if (!k || !v) return std::nullopt;
        out.keys.push_back(k->text);
        out.items.push_back(std::move(*v));
      }
      break;
    }
    case typeURL:
      out.kind = native::Kind::url;
      out.text = textOf(static_cast<const URL*>(object)->string->units);
      break;
    case typeAttributedString:
      out.kind = native::Kind::attributedString;
      out.text = textOf(static_cast<const AttributedString*>(object)->string->units);
      break;
    case typeAXValue: {
      auto* v = static_cast<const AXValue*>(object);
      out.kind = native::Kind::axValue;
      out.axType = static_cast<native::AXType>(v->valueType);
      switch (v->valueType) {
        case kAXValueTypeCGPoint: {
          auto p = unpacked<CGPoint>(v);
          out.x = p.x;
          out.y = p.y;
          break;
        }
        case kAXValueTypeCGSize: {
          auto s = unpacked<CGSize>(v);
          out.width = s.width;
          out.height = s.height;
          break;
        }
        case kAXValueTypeCGRect: {
          auto r = unpacked<CGRect>(v);
          out.x = r.origin.x;
          out.y = r.origin.y;
          out.width = r.size.width;
          out.height = r.size.height;
          break;
        }
        case kAXValueTypeCFRange: {
          auto r = unpacked<CFRange>(v);
          out.location = r.location;
          out.length = r.length;
          break;
        }
        case kAXValueTypeAXError:
          out.kind = native::Kind::error;
          out.error = unpacked<AXError>(v);
          break;
        default: return std::nullopt;
      }
      break;
    }
    default: return std::nullopt;  // no value the simulator takes
  }
  return out;
}

}  // namespace fake
