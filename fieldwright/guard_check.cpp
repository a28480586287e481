/*
 * Compares live facts with the host's snapshot and turns the outcome into JSON details. The three
 * compare functions append codes to one shared GuardCheck and leave it alone when their fact
 * matches, so an empty mismatch list after all three means the target passed. putGuardDetails then
 * writes the list and whichever facts the comparisons filled in.
 */
#include "guard_check.h"

#include "text.h"
#include "values.h"

namespace fieldwright {

namespace {

// Gives one part more than there are bars, empty ones included: "7|AXTextArea|" gives "7",
// "AXTextArea" and "". The parts are views, so the text must outlive them.
std::vector<std::string_view> splitParts(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t bar = text.find('|', start);
    if (bar == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
}

// Equal UTF-16 code-unit sequences, compared scalar by scalar without
// building either (each invalid sequence is U+FFFD, as in the conversion).
bool sameUtf16Units(std::string_view a, std::string_view b) {
  // Two offsets, because invalid sequences of different byte lengths both decode to U+FFFD and the
  // texts then advance unevenly.
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size())
    if (decodeUtf8(a, i) != decodeUtf8(b, j)) return false;
  return i == a.size() && j == b.size();
}

}  // namespace

void compareIdentity(const std::string& live, const std::string& expected, GuardCheck& check) {
  if (canonicallyEqual(live, expected)) return;
  auto liveParts = splitParts(live);
  auto expectedParts = splitParts(expected);
  // Remembers the list's length to tell whether a part was named. If none was, as when a bar in
  // the window title makes seven parts, the plain "identity" code still records the difference.
  size_t before = check.mismatch.size();
  if (liveParts.size() == 6 && expectedParts.size() == 6)
    for (size_t i = 0; i < 6; ++i)
      if (!canonicallyEqual(liveParts[i], expectedParts[i]))
        check.mismatch.push_back(std::string("identity_") + identityPartNames[i]);
  if (check.mismatch.size() == before) check.mismatch.push_back("identity");
}

void compareValue(const std::string* live, const std::string& expected, GuardCheck& check) {
  if (!live) {
    check.mismatch.push_back("value_unreadable");
    return;
  }
  if (canonicallyEqual(*live, expected)) return;
  check.mismatch.push_back("value");
  // Set only on a mismatch; the value itself is not stored, so the report shows lengths and not
  // the user's text.
  check.valueLenNow = static_cast<int64_t>(utf16Length(*live));
  check.valueLenExpected = static_cast<int64_t>(utf16Length(expected));
  // Different lengths cannot hold the same units; skip building them.
  check.valueEqualUtf16 =
      *check.valueLenNow == *check.valueLenExpected && sameUtf16Units(*live, expected);
}

void compareSelection(const std::optional<CFRange>& live, int64_t location, int64_t length,
                      GuardCheck& check) {
  if (!live) {
    check.mismatch.push_back("sel_unreadable");
    // Reported with selNow unset, which putGuardDetails writes as a null "sel_now".
    check.selReported = true;
    return;
  }
  bool locationDiffers = live->location != location;
  bool lengthDiffers = live->length != length;
  if (!locationDiffers && !lengthDiffers) return;
  if (locationDiffers) check.mismatch.push_back("sel_loc");
  if (lengthDiffers) check.mismatch.push_back("sel_len");
  check.selReported = true;
  // Both numbers are kept even if one differs: live 5,0 against an expected 5,3 gives just
  // "sel_len", with "sel_now" as "5,0".
  check.selNow = live;
}

void putGuardDetails(const GuardCheck& check, nlohmann::json& details) {
  details["mismatch"] = check.mismatch;
  // Facts that were not set are left out of the object instead of being written as null.
  if (check.valueLenNow) details["value_len_now"] = *check.valueLenNow;
  if (check.valueLenExpected) details["value_len_expected"] = *check.valueLenExpected;
  if (check.valueEqualUtf16) details["value_equal_utf16"] = *check.valueEqualUtf16;
  if (check.selReported) {
    if (check.selNow)
      details["sel_now"] =
          std::to_string(check.selNow->location) + "," + std::to_string(check.selNow->length);
    else
      details["sel_now"] = nullptr;
  }
}

}  // namespace fieldwright
