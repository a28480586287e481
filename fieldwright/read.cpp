// "read": everything the host needs to know about the focused text element
// before it decides to change it.
#include "commands.h"
#include "focus.h"
#include "json_out.h"
#include "reads.h"
#include "text.h"
#include "values.h"

namespace fieldwright {

int runRead(bool full) {
  FocusedElement target = focusedElement();
  const AXUIElementRef& element = target.element;
  std::string role = getString(element, "AXRole").value_or("unknown");

  // One read, whose status is reported when it gives no text.
  CFTypeRef raw;
  AXError valueStatus = AXUIElementCopyAttributeValue(element, "AXValue", &raw);
  // The value stays where the platform put it: a long one is not copied.
  const std::string* value = nullptr;
  if (valueStatus == kAXErrorSuccess && raw && raw->kind == CFKind::string) value = &raw->string;
  std::optional<CFRange> selection = getRange(element, "AXSelectedTextRange");

  std::vector<std::string> ancestors = parentRoles(element);
  bool ancestryKnown = false;
  for (const auto& r : ancestors)
    if (r == "AXWindow" || r == "AXApplication") ancestryKnown = true;

  std::string line;
  // Room for a whole value up front: a growing line would pass through copies
  // of up to twice its length.
  line.reserve(1024 + (value && full ? value->size() + value->size() / 8 : 0));
  line += "{\"ok\":true,\"app\":\"";
  appendJsonEscaped(line, target.appName, EscapeForm::basic);
  line += "\",\"role\":\"";
  appendJsonEscaped(line, role, EscapeForm::basic);
  line += "\",\"focusSource\":\"" + focusSource + "\",\"identity\":\"";
  appendJsonEscaped(line, targetIdentity(element), EscapeForm::basic);
  line += "\",\"parentRoles\":" + writeJson(ancestors);
  line += ",\"parentRolesKnown\":" + jsonBool(ancestryKnown);
  if (value) {
    size_t length = graphemeCount(*value);
    bool truncated = !full && length > readValueMaxCharacters;
    line += ",\"valueLength\":" + std::to_string(length) + ",\"value\":\"";
    appendJsonEscaped(line, truncated ? firstCharacters(*value, readValueMaxCharacters) : *value,
                      EscapeForm::basic);
    line += "\",\"valueTruncated\":" + jsonBool(truncated);
  } else {
    line += ",\"valueLength\":null,\"valueErr\":" + std::to_string(valueStatus);
  }
  if (selection) {
    line += ",\"selLoc\":" + std::to_string(selection->location) +
            ",\"selLen\":" + std::to_string(selection->length);
    if (selection->length > 0)
      if (auto selected = getString(element, "AXSelectedText")) {
        line += ",\"selText\":\"";
        appendJsonEscaped(line, *selected, EscapeForm::basic);
        line += '"';
      }
  }
  if (auto placeholder = getString(element, "AXPlaceholderValue")) {
    line += ",\"placeholder\":\"";
    appendJsonEscaped(line, *placeholder, EscapeForm::basic);
    line += '"';
  }
  line += ",\"valueSettable\":" + jsonBool(settable(element, "AXValue"));
  line += ",\"rangeSettable\":" + jsonBool(settable(element, "AXSelectedTextRange"));
  line += ",\"selTextSettable\":" + jsonBool(settable(element, "AXSelectedText")) + "}";
  printLine(line);
  return 0;
}

}  // namespace fieldwright
