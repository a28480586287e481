// "guarded-replace": the host's text replaces the selection only when the
// element, its value and its selection are still those the host saw. A
// result with "mutationAttempted" false means nothing was written.
#include "commands.h"
#include "focus.h"
#include "guard_check.h"
#include "reads.h"
#include "values.h"

namespace fieldwright {

namespace {

// Read together in the last look before the write, in this order.
const std::vector<std::string> kConfirmAttributes = {"AXRole",  "AXIdentifier", "AXPosition",
                                                      "AXSize", "AXValue",      "AXSelectedTextRange"};

// A text entry of a multiple-attribute read (an error entry is no text).
const std::string* textEntry(const CFTypeRef& value) {
  return value && value->kind == CFKind::string ? &value->string : nullptr;
}

std::optional<CFRange> rangeEntry(const CFTypeRef& value) {
  CFRange range;
  if (!AXValueGetValue(value, kAXValueCFRangeType, &range)) return std::nullopt;
  return range;
}

// The last look: every fact of the comparison again, the window title first
// and then the rest in one multiple-attribute read, so that a change can slip
// in unseen only while that read answers and the write is on its way. An
// element that cannot answer the batched read gets single reads, the
// selection last.
GuardCheck confirmCheck(const AXUIElementRef& element, const std::string& identity,
                        const std::string& before, int64_t location, int64_t length) {
  GuardCheck check;
  IdentityParts parts;
  parts.pid = elementPid(element);
  parts.windowTitle = windowTitle(element);
  CFTypeRef values;
  if (AXUIElementCopyMultipleAttributeValues(element, kConfirmAttributes, 0, &values) !=
          kAXErrorSuccess ||
      !values || values->kind != CFKind::array ||
      values->array.size() != kConfirmAttributes.size()) {
    compareIdentity(targetIdentity(element), identity, check);
    compareValue(getString(element, "AXValue"), before, check);
    compareSelection(getRange(element, "AXSelectedTextRange"), location, length, check);
    return check;
  }
  const std::vector<CFTypeRef>& v = values->array;
  const std::string* role = textEntry(v[0]);
  const std::string* identifier = textEntry(v[1]);
  parts.role = role ? *role : "";
  parts.identifier = identifier ? *identifier : "";
  parts.position = geometryText(v[2], kAXValueCGPointType);
  parts.size = geometryText(v[3], kAXValueCGSizeType);
  compareIdentity(composeIdentity(parts), identity, check);
  compareValue(textEntry(v[4]), before, check);
  compareSelection(rangeEntry(v[5]), location, length, check);
  return check;
}

}  // namespace

GuardCheck guardCheck(const AXUIElementRef& element, const std::string& identity,
                      const std::string& before, int64_t location, int64_t length) {
  GuardCheck check;
  // Every fact is read afresh: the user may be typing meanwhile.
  std::optional<CFRange> selection = getRange(element, "AXSelectedTextRange");
  compareIdentity(targetIdentity(element), identity, check);
  {
    CFTypeRef value;
    const std::string* live = nullptr;
    if (AXUIElementCopyAttributeValue(element, "AXValue", &value) == kAXErrorSuccess)
      live = textEntry(value);
    compareValue(live, before, check);
  }
  compareSelection(selection, location, length, check);
  if (!check.mismatch.empty()) return check;
  // The reads above took several calls, each a chance for the user to type
  // between it and the write.
  return confirmCheck(element, identity, before, location, length);
}

int runGuardedReplace(GuardRequest request) {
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
  // The only write of the run, on the element that passed the latest
  // comparison, right after that comparison's last read: the selection it
  // replaces is the one that read saw.
  std::string().swap(request.before);  // compared: not needed any more
  CFTypeRef text = CFStringCreate(std::move(request.text));
  mutationBegun = true;
  AXError status = AXUIElementSetAttributeValue(target, "AXSelectedText", text);
  text.reset();
  sleepMicros(settleDelayMicros);
  CFTypeRef after;
  details["ok"] = status == kAXErrorSuccess;
  details["mutationAttempted"] = true;
  if (AXUIElementCopyAttributeValue(target, "AXValue", &after) == kAXErrorSuccess)
    if (const std::string* value = textEntry(after)) details["valueAfter"] = *value;
  after.reset();
  if (status != kAXErrorSuccess) details["reason"] = "native_write_failed";
  printLine(writeJson(details));
  return 0;
}

}  // namespace fieldwright
