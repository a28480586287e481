// The guard's comparison of live facts with the host's snapshot, and how its
// outcome is reported. Pure: guard.cpp reads the facts from the element.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace fieldwright {

struct GuardCheck {
  std::vector<std::string> mismatch;  // in the order found; empty: passed
  std::optional<int64_t> valueLenNow;       // UTF-16 units; only with "value"
  std::optional<int64_t> valueLenExpected;  // UTF-16 units; only with "value"
  std::optional<bool> valueEqualUtf16;      // only with "value"
  bool selReported = false;
  std::optional<CFRange> selNow;  // with "sel_loc" or "sel_len"
};

// The identity part names, by index, as the mismatch codes carry them.
inline constexpr const char* identityPartNames[6] = {"pid",  "role", "ax_identifier",
                                                     "position", "size", "window_title"};

// Appends "identity_<part>" for each differing part when both identities
// have six parts, else "identity"; nothing when they are canonically equal.
void compareIdentity(const std::string& live, const std::string& expected, GuardCheck& check);
// live absent: "value_unreadable". Canonically different: "value" and the
// three value facts.
void compareValue(const std::string* live, const std::string& expected, GuardCheck& check);
inline void compareValue(const std::optional<std::string>& live, const std::string& expected,
                         GuardCheck& check) {
  compareValue(live ? &*live : nullptr, expected, check);
}
// live absent: "sel_unreadable"; else "sel_loc" and/or "sel_len".
void compareSelection(const std::optional<CFRange>& live, int64_t location, int64_t length,
                      GuardCheck& check);

// One comparison of the element's live facts with the snapshot (reads the
// element; defined in guard.cpp). A comparison that finds no difference ends
// by reading every fact again in one call, so that what passes is what the
// element held one call before the write.
GuardCheck guardCheck(const AXUIElementRef& element, const std::string& identity,
                      const std::string& before, int64_t location, int64_t length);

// Adds "mismatch", the value facts that are set and, when the selection was
// reported, "sel_now" ("loc,len" or null).
void putGuardDetails(const GuardCheck& check, nlohmann::json& details);

}  // namespace fieldwright
