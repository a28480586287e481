// Conversions of the macOS backend that need no native call, so that they
// compile and are tested everywhere: text between the frameworks' UTF-16
// and the programs' UTF-8, numbers, and which kind a native value is read as.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bridge.h"

namespace native {

// Whether the bytes CFStringGetBytes produced stand for the whole string:
// every UTF-16 unit converted and the result well-formed UTF-8. A string
// with an unpaired surrogate (an application that cut a pair in two) stops
// the conversion early, or comes out as ill-formed bytes from an encoder
// that writes the lone surrogate as three bytes; either way the caller
// falls back to textFromUnits.
bool completeConversion(int64_t unitsConverted, int64_t length, std::string_view bytes);

// UTF-16 units to UTF-8; an unpaired surrogate becomes U+FFFD, one unit for
// one unit, so the application's UTF-16 ranges still fit the text.
std::string textFromUnits(std::u16string_view units);

// UTF-8 to the UTF-16 units of a new native string; an ill-formed sequence
// becomes U+FFFD, so the units are exactly those whose count utf16Length
// (common/text.h) gives for the same text.
std::u16string unitsFromText(std::string_view text);

// Whether a number the programs hold (its integer and floating-point
// readings) is written back as a 64-bit integer: when its two readings
// agree. Fractions, -0, NaN, infinities and numbers beyond the 64-bit range
// go as doubles; a large integer such as INT64_MAX keeps its exact value.
bool writesAsInteger(int64_t integer, double real);

// The native type identifiers of the classes the bridge reads, fetched once
// from the frameworks (CFGetTypeID and the *GetTypeID functions).
struct TypeIds {
  unsigned long string = 0, attributedString = 0, number = 0, boolean = 0, element = 0,
                array = 0, dictionary = 0, url = 0, axValue = 0;
};

// The kind a value of type `typeId` is read as. An AXValue is told apart by
// its AXValueGetType: a packed point, size, rect or range is an axValue, a
// packed status (what a multiple-attribute read puts in place of a failed
// attribute) is an error, and any other type is none. A class not listed
// (data, date, null...) is none.
Kind kindOf(const TypeIds& ids, unsigned long typeId, uint32_t axValueType);

// How deep nested arrays and dictionaries are read; anything deeper is none,
// so a misbehaving application cannot exhaust the stack.
constexpr int maxValueDepth = 32;

}  // namespace native
