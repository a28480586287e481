// "setrange" and "replacesel": the unguarded writes. setrange reports what
// the element looked like before and after and whether focus stayed put;
// replacesel writes its text only after the range took the requested length.
#include "commands.h"
#include "focus.h"
#include "json_out.h"
#include "reads.h"
#include "text.h"
#include "values.h"

namespace fieldwright {

int runSetRange(int64_t location, int64_t length) {
  FocusedElement target = focusedElement();
  const AXUIElementRef& element = target.element;
  NSRunningApplicationRef frontBefore = NSWorkspaceFrontmostApplication();
  pid_t pidBefore = frontBefore ? processIdentifier(frontBefore) : 0;
  AXUIElementRef windowBefore = elementWindow(element);
  nlohmann::json before = rangeSnapshot(element, target.appName);

  mutationBegun = true;
  AXError status = setRange(element, location, length);
  sleepMicros(settleDelayMicros);

  nlohmann::json after = rangeSnapshot(element, target.appName);
  // A second resolution only to learn whether focus stayed on this element.
  NSRunningApplicationRef frontAfter = NSWorkspaceFrontmostApplication();
  AXUIElementRef focusedNow = frontAfter ? resolveFocusedElement(frontAfter) : nullptr;
  AXUIElementRef windowAfter = elementWindow(element);
  bool sameElement = frontBefore && frontAfter && processIdentifier(frontAfter) == pidBefore &&
                     focusedNow && CFEqual(focusedNow, element) && windowBefore && windowAfter &&
                     CFEqual(windowBefore, windowAfter);

  std::optional<std::string> selected = getString(element, "AXSelectedText");
  std::optional<CFRange> range = getRange(element, "AXSelectedTextRange");

  std::string line = "{\"ok\":" + jsonBool(status == kAXErrorSuccess) + ",\"app\":\"";
  appendJsonEscaped(line, target.appName, EscapeForm::basic);
  line += "\",\"axErr\":" + std::to_string(status);
  if (selected) {
    line += ",\"selText\":\"";
    appendJsonEscaped(line, *selected, EscapeForm::basic);
    line += '"';
  }
  if (range)
    line += ",\"selLoc\":" + std::to_string(range->location) +
            ",\"selLen\":" + std::to_string(range->length);
  nlohmann::json observation = {{"before", before}, {"after", after}, {"sameElement", sameElement}};
  line += ",\"rangeObservation\":" + writeJson(observation) + "}";
  printLine(line);
  return 0;
}

int runReplaceSel(int64_t location, int64_t length, std::string text) {
  FocusedElement target = focusedElement();
  const AXUIElementRef& element = target.element;
  mutationBegun = true;
  AXError status = setRange(element, location, length);
  if (status != kAXErrorSuccess)
    failError("setrange_failed(" + std::to_string(status) + ") app=" + target.appName);
  sleepMicros(settleDelayMicros);
  // An app that shortened the range would have the text land on less than
  // the host meant to replace: stop before writing. An unreadable range
  // does not stop the write.
  if (auto range = getRange(element, "AXSelectedTextRange"); range && range->length != length)
    failError("range_collapsed(expected " + std::to_string(length) + " got " +
              std::to_string(range->length) + ") app=" + target.appName);
  AXError writeStatus;
  {
    // The text goes to the platform value, not copied: the run holds it once.
    CFTypeRef value = CFStringCreate(std::move(text));
    writeStatus = AXUIElementSetAttributeValue(element, "AXSelectedText", value);
  }
  sleepMicros(settleDelayMicros);
  CFTypeRef afterValue;
  const std::string* after = nullptr;
  if (AXUIElementCopyAttributeValue(element, "AXValue", &afterValue) == kAXErrorSuccess && afterValue &&
      afterValue->kind == CFKind::string)
    after = &afterValue->string;  // in place: a long value is not copied

  std::string line = "{\"ok\":" + jsonBool(writeStatus == kAXErrorSuccess) + ",\"app\":\"";
  appendJsonEscaped(line, target.appName, EscapeForm::basic);
  line += "\",\"writeErr\":" + std::to_string(writeStatus);
  if (after) {
    line += ",\"valueAfterLength\":" + std::to_string(graphemeCount(*after));
    line += ",\"valueAfterPrefix\":\"";
    appendJsonEscaped(line, firstCharacters(*after, valueAfterEdgeCharacters), EscapeForm::basic);
    line += "\",\"valueAfterSuffix\":\"";
    appendJsonEscaped(line, lastGraphemes(*after, valueAfterEdgeCharacters), EscapeForm::basic);
    line += '"';
  } else {
    line += ",\"valueAfterLength\":null";
  }
  line += '}';
  printLine(line);
  return 0;
}

}  // namespace fieldwright
