// "guarded-replace": the host's text replaces the selection only when the
// element, its value and its selection are still those the host saw. A
// result with "mutationAttempted" false means nothing was written.
#include "commands.h"
#include "focus.h"
#include "guard_check.h"
#include "reads.h"
#include "values.h"

namespace fieldwright {

GuardCheck guardCheck(const AXUIElementRef& element, const std::string& identity,
                      const std::string& before, int64_t location, int64_t length) {
  GuardCheck check;
  // Every fact is read afresh: the user may be typing meanwhile.
  std::optional<CFRange> selection = getRange(element, "AXSelectedTextRange");
  compareIdentity(targetIdentity(element), identity, check);
  compareValue(getString(element, "AXValue"), before, check);
  compareSelection(selection, location, length, check);
  return check;
}

int runGuardedReplace(const GuardRequest& request) {
  FocusedElement focused = focusedElement();
  nlohmann::json details = nlohmann::json::object();
  AXUIElementRef target = focused.element;
  GuardCheck first =
      guardCheck(target, request.identity, request.before, request.selLoc, request.selLen);
  if (!first.mismatch.empty()) {
    // A selection moved by the user's last keystroke often settles back: look once more.
    sleepMicros(recheckDelayMicros);
    AXUIElementRef again = focusedElementIfAny();
    GuardCheck second;
    if (again)
      second = guardCheck(again, request.identity, request.before, request.selLoc, request.selLen);
    else
      second.mismatch = {"focused_element_unreadable"};
    details["first_mismatch"] = first.mismatch;
    if (!again || !second.mismatch.empty()) {
      details["ok"] = false;
      details["reason"] = "target_changed";
      details["mutationAttempted"] = false;
      details["recheck"] = "failed";
      putGuardDetails(second, details);
      printLine(writeJson(details));
      return 0;
    }
    details["recheck"] = "passed";
    target = again;
  }
  // The only write of the run, on the element that passed the latest comparison.
  AXError status = AXUIElementSetAttributeValue(target, "AXSelectedText", CFStringCreate(request.text));
  sleepMicros(settleDelayMicros);
  std::optional<std::string> after = getString(target, "AXValue");
  details["ok"] = status == kAXErrorSuccess;
  details["mutationAttempted"] = true;
  if (after) details["valueAfter"] = *after;
  if (status != kAXErrorSuccess) details["reason"] = "native_write_failed";
  printLine(writeJson(details));
  return 0;
}

}  // namespace fieldwright
