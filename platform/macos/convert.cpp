#include "convert.h"

#include <cmath>

#include "text.h"

namespace native {

bool completeConversion(int64_t unitsConverted, int64_t length, std::string_view bytes) {
  return unitsConverted == length && isValidUtf8(bytes);
}

std::string textFromUnits(std::u16string_view units) { return fromUtf16(units); }

std::u16string unitsFromText(std::string_view text) { return toUtf16(text); }

bool writesAsInteger(int64_t integer, double real) {
  // An integer number's floating-point reading is its rounding, so the two
  // agree; a fraction's integer reading is truncated, and NaN, infinities and
  // numbers beyond the range (whose integer reading saturates) never agree.
  if (real == 0 && std::signbit(real)) return false;
  return static_cast<double>(integer) == real;
}

Kind kindOf(const TypeIds& ids, unsigned long typeId, uint32_t axValueType) {
  if (typeId == 0) return Kind::none;  // no class has type 0
  if (typeId == ids.axValue) {
    switch (axValueType) {
      case axPoint:
      case axSize:
      case axRect:
      case axRange: return Kind::axValue;
      case axError: return Kind::error;
      default: return Kind::none;
    }
  }
  if (typeId == ids.string) return Kind::string;
  if (typeId == ids.attributedString) return Kind::attributedString;
  if (typeId == ids.boolean) return Kind::boolean;
  if (typeId == ids.number) return Kind::number;
  if (typeId == ids.element) return Kind::element;
  if (typeId == ids.array) return Kind::array;
  if (typeId == ids.dictionary) return Kind::dictionary;
  if (typeId == ids.url) return Kind::url;
  return Kind::none;
}

}  // namespace native
