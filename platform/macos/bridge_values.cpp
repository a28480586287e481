#include "bridge_values.h"

#include "convert.h"
#include "platform_types.h"

namespace macos {

namespace {

CFTypeRef record(CFKind kind, std::string text) {
  auto v = std::make_shared<CFValue>();
  v->kind = kind;
  v->string = std::move(text);
  return v;
}

CFTypeRef axValue(const native::Value& value) {
  switch (value.axType) {
    case native::axPoint: {
      CGPoint p{value.x, value.y};
      return AXValueCreate(kAXValueCGPointType, &p);
    }
    case native::axSize: {
      CGSize s{value.width, value.height};
      return AXValueCreate(kAXValueCGSizeType, &s);
    }
    case native::axRect: {
      CGRect r{{value.x, value.y}, {value.width, value.height}};
      return AXValueCreate(kAXValueCGRectType, &r);
    }
    case native::axRange: {
      CFRange r{value.location, value.length};
      return AXValueCreate(kAXValueCFRangeType, &r);
    }
    default: return nullptr;
  }
}

}  // namespace

CFTypeRef toPlatform(const native::Value& value) {
  switch (value.kind) {
    case native::Kind::none: return nullptr;
    case native::Kind::string: return CFStringCreate(value.text);
    case native::Kind::number:
      return value.isFloat ? CFNumberCreate(value.real) : CFNumberCreateInt(value.integer);
    case native::Kind::boolean: return CFBooleanCreate(value.boolean);
    case native::Kind::element:
      return value.element ? CFElementCreate(wrap<AXElementImpl>(value.element)) : nullptr;
    case native::Kind::array: {
      std::vector<CFTypeRef> items;
      items.reserve(value.items.size());
      for (const native::Value& item : value.items) items.push_back(toPlatform(item));
      return CFArrayCreate(std::move(items));
    }
    case native::Kind::axValue: return axValue(value);
    case native::Kind::url: return record(CFKind::url, value.text);
    case native::Kind::attributedString: return record(CFKind::attributedString, value.text);
    case native::Kind::dictionary: {
      auto v = std::make_shared<CFValue>();
      v->kind = CFKind::dictionary;
      for (size_t i = 0; i < value.items.size() && i < value.keys.size(); ++i)
        v->dictionary.emplace_back(value.keys[i], toPlatform(value.items[i]));
      return v;
    }
    case native::Kind::error: {
      auto v = std::make_shared<CFValue>();
      v->kind = CFKind::error;
      v->error = value.error;
      return v;
    }
  }
  return nullptr;
}

std::optional<native::Value> toNative(const CFTypeRef& value) {
  if (!value) return std::nullopt;
  native::Value out;
  switch (value->kind) {
    case CFKind::string:
      out.kind = native::Kind::string;
      out.text = value->string;
      break;
    case CFKind::number:
      out.kind = native::Kind::number;
      out.isFloat = !native::writesAsInteger(value->integer, value->real);
      out.integer = value->integer;
      out.real = value->real;
      break;
    case CFKind::boolean:
      out.kind = native::Kind::boolean;
      out.boolean = value->boolean;
      break;
    case CFKind::element:
      if (!value->element) return std::nullopt;
      out.kind = native::Kind::element;
      out.element = value->element->ref;
      break;
    case CFKind::array:
      out.kind = native::Kind::array;
      for (const CFTypeRef& item : value->array) {
        // A list with a hole would shift its entries: not made at all.
        auto converted = toNative(item);
        if (!converted) return std::nullopt;
        out.items.push_back(std::move(*converted));
      }
      break;
    case CFKind::axValue:
      out.kind = native::Kind::axValue;
      out.axType = static_cast<native::AXType>(value->axType);
      out.x = value->rect.origin.x;
      out.y = value->rect.origin.y;
      out.width = value->rect.size.width;
      out.height = value->rect.size.height;
      out.location = value->range.location;
      out.length = value->range.length;
      break;
    case CFKind::url:
      out.kind = native::Kind::url;
      out.text = value->string;
      break;
    case CFKind::attributedString:
      out.kind = native::Kind::attributedString;
      out.text = value->string;
      break;
    case CFKind::dictionary:
      out.kind = native::Kind::dictionary;
      for (const auto& [key, entry] : value->dictionary) {
        auto converted = toNative(entry);
        if (!converted) return std::nullopt;
        out.keys.push_back(key);
        out.items.push_back(std::move(*converted));
      }
      break;
    case CFKind::error:
      out.kind = native::Kind::error;
      out.error = value->error;
      break;
  }
  return out;
}

}  // namespace macos
