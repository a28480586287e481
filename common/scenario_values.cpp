/*
 * Turns platform values into JSON and back. Writing starts at writeAnswer or writeValue, which
 * recurses through arrays and dictionaries and asks the Writer to name elements and, if it wishes,
 * to rewrite texts. Reading mirrors this: readAnswer splits off a status, readValue handles plain
 * JSON, and readNotation handles one-key objects, with the ElementReader resolving names. The path
 * grows at each level, so a BadValue tells where the input went wrong. A form changed on one side
 * must be changed on the other.
 */
#include "scenario_values.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "utf8.h"

namespace scenario {

namespace {

// The one test of whether a number is written as an integer: its two
// readings agree. A fraction's integer reading is truncated, NaN, the
// infinities and numbers beyond 64 bits saturate it, and -0 would lose its
// sign as the integer 0, so all of these are written as floating point.
bool writesAsInteger(const CFValue& v) {
  if (v.real == 0 && std::signbit(v.real)) return false;
  // 2.5 has integer 2, and 2.0 differs from 2.5, so it is written as a fraction. A number from
  // CFNumberCreateInt passes even where its double is rounded, because both sides round alike, and
  // its exact integer is written.
  return static_cast<double>(v.integer) == v.real;
}

json writeNumber(const CFValue& v) {
  if (writesAsInteger(v)) return v.integer;
  if (std::isfinite(v.real)) return v.real;
  // The wrapper is needed because a bare "nan" would be read back by readValue as a text.
  return json{{"number", writeCoordinate(v.real)}};
}

std::string writeText(const std::string& text, CFKind kind, const Writer& w) {
  // Sanitizing comes first so that the rewriter gets valid UTF-8, and because the JSON library by
  // default throws when it dumps a string that isn't.
  std::string clean = sanitizeUtf8(text);
  return w.text ? w.text(clean, kind) : clean;
}

json writeAXValue(const CFValue& v) {
  const CGRect& r = v.rect;
  switch (v.axType) {
    case kAXValueCGPointType: return json{{"point", {writeCoordinate(r.origin.x), writeCoordinate(r.origin.y)}}};
    case kAXValueCGSizeType: return json{{"size", {writeCoordinate(r.size.width), writeCoordinate(r.size.height)}}};
    case kAXValueCGRectType:
      // Flat order x, y, width, height; readNotation picks the four up by the same indexes.
      return json{{"rect", {writeCoordinate(r.origin.x), writeCoordinate(r.origin.y),
                            writeCoordinate(r.size.width), writeCoordinate(r.size.height)}}};
    case kAXValueCFRangeType: return json{{"range", {v.range.location, v.range.length}}};
    // The platform gives an AXValue of the error kind as the error value.
    case kAXValueAXErrorType: return json{{"error", v.error}};
    default: break;
  }
  // A kind the notation has no contents for: its type number keeps it an
  // AXValue (that unpacks as nothing) rather than no value at all.
  return json{{"axValue", static_cast<uint32_t>(v.axType)}};
}

// [[noreturn]] lets readNotation and readCoordinate end in this call without returning a value.
[[noreturn]] void bad(const std::string& path, const std::string& problem) { throw BadValue{path, problem}; }

// The path of the i-th entry of an array.
std::string nth(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

// Hands back j itself once its length is exactly n, so callers can index 0 to n-1 without further
// checks.
const json& array(const json& j, size_t n, const std::string& path, const char* what) {
  if (!j.is_array() || j.size() != n) bad(path, "expected an array of " + std::to_string(n) + " " + what);
  return j;
}

std::string text(const json& j, const std::string& path) {
  if (!j.is_string()) bad(path, "expected a string");
  return j.get<std::string>();
}

// A 64-bit signed integer; one beyond its range is no integer here.
bool isInt64(const json& j) {
  // The unsigned case must be tested first, because is_number_integer is also true for unsigned
  // numbers. 9223372036854775807 passes and 9223372036854775808 doesn't.
  if (j.is_number_unsigned()) return j.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX);
  return j.is_number_integer();
}

int64_t integer(const json& j, const std::string& path) {
  if (!isInt64(j)) bad(path, "expected an integer");
  return j.get<int64_t>();
}

// An integer that fits in 32 bits signed: statuses and pids.
int32_t int32(const json& j, const std::string& path, const char* what) {
  // isInt64 has to come first: only then does get<int64_t> give the number unchanged for the range
  // tests. `what` is the whole message here, not a part of one as in array.
  if (!isInt64(j) || j.get<int64_t>() < INT32_MIN || j.get<int64_t>() > INT32_MAX) bad(path, what);
  return static_cast<int32_t>(j.get<int64_t>());
}

// JSON integers stay exact; only those beyond 64 bits signed (and every
// literal with a fraction or an exponent) are read as floating point.
CFTypeRef readNumber(const json& j) {
  // 3 and 3.0 take different branches but end as the same record, integer 3 and real 3, so both
  // are written back as 3.
  if (isInt64(j)) return CFNumberCreateInt(j.get<int64_t>());
  return CFNumberCreate(j.get<double>());
}

// `path` is where the one-key object sits and `p` is where its contents sit. With path "a[0]" and
// key "point", a bad second coordinate is reported at "a[0].point[1]", while an unknown key is
// reported at "a[0]".
CFTypeRef readNotation(const std::string& k, const json& v, const std::string& path, const std::string& p,
                       const ElementReader& elements) {
  if (k == "point") {
    const json& a = array(v, 2, p, "numbers");
    CGPoint pt{readCoordinate(a[0], nth(p, 0)), readCoordinate(a[1], nth(p, 1))};
    return AXValueCreate(kAXValueCGPointType, &pt);
  }
  if (k == "size") {
    const json& a = array(v, 2, p, "numbers");
    CGSize sz{readCoordinate(a[0], nth(p, 0)), readCoordinate(a[1], nth(p, 1))};
    return AXValueCreate(kAXValueCGSizeType, &sz);
  }
  if (k == "rect") {
    const json& a = array(v, 4, p, "numbers");
    CGRect r{{readCoordinate(a[0], nth(p, 0)), readCoordinate(a[1], nth(p, 1))},
             {readCoordinate(a[2], nth(p, 2)), readCoordinate(a[3], nth(p, 3))}};
    return AXValueCreate(kAXValueCGRectType, &r);
  }
  if (k == "range") {
    // UTF-16 offsets: integers, read exactly.
    const json& a = array(v, 2, p, "integers");
    CFRange r{integer(a[0], nth(p, 0)), integer(a[1], nth(p, 1))};
    return AXValueCreate(kAXValueCFRangeType, &r);
  }
  if (k == "number") {
    // A plain number keeps its integer exactness through readNumber; the texts "nan", "inf" and
    // "-inf" go through readCoordinate, which rejects anything else.
    if (v.is_number()) return readNumber(v);
    return CFNumberCreate(readCoordinate(v, p));
  }
  if (k == "url" || k == "attributed") {
    auto out = std::make_shared<CFValue>();
    out->kind = k == "url" ? CFKind::url : CFKind::attributedString;
    out->string = text(v, p);
    return out;
  }
  if (k == "ref") return elements(ElementName{text(v, p)}, p);
  // The id stays empty for an application: the flag tells the reader to go by the pid.
  if (k == "app") return elements(ElementName{"", true, int32(v, p, "expected a pid")}, p);
  // writeAXValue uses this key too, so an AXValue of the error kind comes back as a value of kind
  // error.
  if (k == "error") {
    auto out = std::make_shared<CFValue>();
    out->kind = CFKind::error;
    out->error = int32(v, p, "expected an integer status");
    return out;
  }
  if (k == "axValue") {
    if (!isInt64(v) || v.get<int64_t>() < 0 || v.get<int64_t>() > UINT32_MAX)
      bad(p, "expected an AXValue type number");
    auto type = static_cast<AXValueType>(v.get<int64_t>());
    // Accepting a known kind here would make an AXValue with no contents read from the input. The
    // test relies on the known kinds lying between these two enumerators.
    if (type >= kAXValueCGPointType && type <= kAXValueAXErrorType)
      bad(p, "a known AXValue kind is written as point, size, rect, range or error");
    auto out = std::make_shared<CFValue>();
    out->kind = CFKind::axValue;
    out->axType = type;
    return out;
  }
  if (k == "dict") {
    if (!v.is_object()) bad(p, "expected an object");
    auto out = std::make_shared<CFValue>();
    out->kind = CFKind::dictionary;
    // The JSON library's default object sorts its keys, so entries arrive in key order, not in the
    // order of the source text.
    for (auto it = v.begin(); it != v.end(); ++it)
      out->dictionary.emplace_back(it.key(), readValue(it.value(), p + "." + it.key(), elements));
    return out;
  }
  bad(path, "unknown value notation \"" + k + "\"");
}

}  // namespace

json writeCoordinate(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return value;
}

json writeValue(const CFTypeRef& value, const Writer& w) {
  if (!value) return nullptr;
  const CFValue& v = *value;
  switch (v.kind) {
    case CFKind::string: return writeText(v.string, v.kind, w);
    case CFKind::number: return writeNumber(v);
    case CFKind::boolean: return v.boolean;
    case CFKind::element: {
      // w.element must be set if an element can occur, since calling an empty std::function
      // throws.
      ElementName name = w.element(v);
      if (name.app) return json{{"app", name.pid}};
      return json{{"ref", name.id}};
    }
    case CFKind::array: {
      // Created as an array explicitly: a default json is null, and an empty array would be
      // written as null.
      json a = json::array();
      for (const CFTypeRef& item : v.array) a.push_back(writeValue(item, w));
      return a;
    }
    case CFKind::axValue: return writeAXValue(v);
    case CFKind::url: return json{{"url", writeText(v.string, v.kind, w)}};
    case CFKind::attributedString: return json{{"attributed", writeText(v.string, v.kind, w)}};
    case CFKind::dictionary: {
      json o = json::object();
      for (const auto& [key, item] : v.dictionary) o[sanitizeUtf8(key)] = writeValue(item, w);
      // Wrapped under "dict" so that a dictionary with a key such as "point" can't be taken for
      // that notation.
      return json{{"dict", std::move(o)}};
    }
    case CFKind::error: return json{{"error", v.error}};
  }
  return nullptr;
}

json writeAnswer(const Answer& answer, const Writer& w) {
  json v = writeValue(answer.value, w);
  if (answer.status == kAXErrorSuccess) return v;
  json out{{"status", answer.status}};
  // A null value leaves the key out, and readAnswer gives null again for a missing key.
  if (answer.value) out["value"] = std::move(v);
  return out;
}

double readCoordinate(const json& j, const std::string& path) {
  if (j.is_number()) return j.get<double>();
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    if (s == "inf") return std::numeric_limits<double>::infinity();
    if (s == "-inf") return -std::numeric_limits<double>::infinity();
    if (s == "nan") return std::numeric_limits<double>::quiet_NaN();
  }
  bad(path, "expected a number (or \"inf\", \"-inf\", \"nan\")");
}

CFTypeRef readValue(const json& j, const std::string& path, const ElementReader& elements) {
  if (j.is_string()) return CFStringCreate(j.get<std::string>());
  if (j.is_boolean()) return CFBooleanCreate(j.get<bool>());
  if (j.is_number()) return readNumber(j);
  if (j.is_null()) return nullptr;
  if (j.is_array()) {
    std::vector<CFTypeRef> items;
    items.reserve(j.size());
    for (size_t i = 0; i < j.size(); ++i) items.push_back(readValue(j[i], nth(path, i), elements));
    return CFArrayCreate(std::move(items));
  }
  // Only objects are expected by now, so {} and objects with two or more keys are rejected.
  // begin() below needs the one entry to exist.
  if (j.size() != 1) bad(path, "expected a value: text, number, boolean, array or a one-key object");
  const std::string& k = j.begin().key();
  return readNotation(k, j.begin().value(), path, path + "." + k, elements);
}

Answer readAnswer(const json& j, const std::string& path, const ElementReader& elements) {
  // No value notation uses the key "status", so its presence marks an answer with a status.
  // Everything else is a bare value that succeeded. An explicit status of 0 is accepted too.
  if (!j.is_object() || !j.contains("status")) return Answer{kAXErrorSuccess, readValue(j, path, elements)};
  // Other keys are an error, so a misspelt "value" isn't silently read as an answer without one.
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.key() != "status" && it.key() != "value")
      bad(path + "." + it.key(), "an answer holds only \"status\" and \"value\"");
  Answer a;
  a.status = int32(j["status"], path + ".status", "expected an integer status");
  if (j.contains("value")) a.value = readValue(j["value"], path + ".value", elements);
  return a;
}

}  // namespace scenario
