// "bounds", "screeninfo" and "elementat": read-only geometry. A non-finite
// number from the platform counts as unreadable, so no answer carries NaN or
// an infinity (see docs/fieldwright.md).
#include <cmath>

#include "args.h"
#include "commands.h"
#include "focus.h"
#include "json_out.h"
#include "reads.h"
#include "text.h"
#include "values.h"

namespace fieldwright {

// The range goes to the element as given, without a check against the text here; what the element
// answers decides between a rectangle and an error line.
int runBounds(int64_t location, int64_t length) {
  FocusedElement target = focusedElement();
  CFRange range{location, length};
  CFTypeRef packed = AXValueCreate(kAXValueCFRangeType, &range);
  if (!packed) failError("axvalue_create");
  CFTypeRef answer;
  AXError status =
      AXUIElementCopyParameterizedAttributeValue(target.element, "AXBoundsForRange", packed, &answer);
  // A success without an answer also ends here and reports status 0.
  if (status != kAXErrorSuccess || !answer)
    failError("bounds_err(" + std::to_string(status) + ") app=" + target.appName);
  CGRect r;
  // The decode comes first in the condition, so the four numbers are looked at only once r has
  // been filled.
  if (!AXValueGetValue(answer, kAXValueCGRectType, &r) ||
      !allFinite({r.origin.x, r.origin.y, r.size.width, r.size.height}))
    failError("bounds_decode");
  std::string line = "{\"ok\":true,\"app\":\"";
  // The name comes from another application and may hold quotes or control characters, which would
  // break the JSON if added raw.
  appendJsonEscaped(line, target.appName, EscapeForm::basic);
  line += "\",\"x\":" + formatDouble(r.origin.x) + ",\"y\":" + formatDouble(r.origin.y) +
          ",\"w\":" + formatDouble(r.size.width) + ",\"h\":" + formatDouble(r.size.height) + "}";
  printLine(line);
  return 0;
}

// Reports the main screen's size in points with its scale factor; a missing screen and an
// unreadable number give the same "no_screen".
int runScreenInfo() {
  std::optional<NSScreen> screen = NSScreenMainScreen();
  if (!screen) failError("no_screen");
  // Width and height as of the standardized rectangle (never negative).
  double width = std::fabs(screen->frame.size.width);
  double height = std::fabs(screen->frame.size.height);
  // Checking after fabs loses nothing: it turns -900 into 900 but leaves NaN as NaN and an
  // infinity infinite.
  if (!allFinite({width, height, screen->backingScaleFactor})) failError("no_screen");
  printLine("{\"ok\":true,\"pointWidth\":" + formatDouble(width) +
            ",\"pointHeight\":" + formatDouble(height) +
            ",\"scale\":" + formatDouble(screen->backingScaleFactor) + "}");
  return 0;
}

namespace {

// The attribute as text cut to 80 characters, empty when unreadable.
std::string elementText(const AXUIElementRef& element, const char* attribute) {
  // An attribute that is missing, fails to read or is not a string gives the same empty text, so
  // the answer cannot tell these cases apart.
  return firstCharacters(getString(element, attribute).value_or(""), elementTextMaxCharacters);
}

// {"x","y","w","h"} from "AXPosition" and "AXSize", or null.
std::string frameObject(const AXUIElementRef& element) {
  // All or nothing: a readable position with an unreadable size still gives "null", so the host
  // does not get half a frame.
  CFTypeRef position, size;
  if (AXUIElementCopyAttributeValue(element, "AXPosition", &position) != kAXErrorSuccess) return "null";
  if (AXUIElementCopyAttributeValue(element, "AXSize", &size) != kAXErrorSuccess) return "null";
  CGPoint p;
  CGSize s;
  if (!position || !size || !AXValueGetValue(position, kAXValueCGPointType, &p) ||
      !AXValueGetValue(size, kAXValueCGSizeType, &s) || !allFinite({p.x, p.y, s.width, s.height}))
    return "null";
  return "{\"x\":" + formatDouble(p.x) + ",\"y\":" + formatDouble(p.y) +
         ",\"w\":" + formatDouble(s.width) + ",\"h\":" + formatDouble(s.height) + "}";
}

}  // namespace

// Describes the element at a screen point. Details that cannot be read become "?", an empty string
// or null instead of failing the run, so a hit gives a line with the same keys whatever the
// element supports.
int runElementAt(float x, float y) {
  AXUIElementRef element;
  AXError status = AXUIElementCopyElementAtPosition(AXUIElementCreateSystemWide(), x, y, &element);
  // Finding nothing is an answer, not a failure: "ok" stays true, the exit status is 0 and "err"
  // carries the platform's status.
  if (status != kAXErrorSuccess || !element) {
    printLine("{\"ok\":true,\"found\":false,\"err\":" + std::to_string(status) + "}");
    return 0;
  }
  pid_t pid = 0;
  // Reset on failure so that the lookup below does not depend on what a failed call left in pid.
  if (AXUIElementGetPid(element, &pid) != kAXErrorSuccess) pid = 0;
  NSRunningApplicationRef app = NSRunningApplicationWithProcessIdentifier(pid);
  std::string appName = app ? appNameOf(app) : "?";
  std::string frame = frameObject(element);
  std::string parentTitle, parentDescription;
  // Without a parent both strings stay empty, and their keys are still written.
  if (AXUIElementRef parent = getElement(element, "AXParent")) {
    parentTitle = elementText(parent, "AXTitle");
    parentDescription = elementText(parent, "AXDescription");
  }

  std::string line = "{\"ok\":true,\"found\":true";
  appendStringPair(line, "app", appName);
  appendStringPair(line, "role", elementText(element, "AXRole"));
  appendStringPair(line, "subrole", elementText(element, "AXSubrole"));
  appendStringPair(line, "title", elementText(element, "AXTitle"));
  appendStringPair(line, "description", elementText(element, "AXDescription"));
  // getString accepts strings alone, so a value of another kind, such as a number or a boolean,
  // shows as empty text here.
  appendStringPair(line, "value", elementText(element, "AXValue"));
  appendStringPair(line, "help", elementText(element, "AXHelp"));
  appendStringPair(line, "identifier", elementText(element, "AXIdentifier"));
  appendStringPair(line, "parentTitle", parentTitle);
  appendStringPair(line, "parentDescription", parentDescription);
  // The frame is already JSON, an object or null, so it goes in without quotes or escaping.
  line += ",\"frame\":" + frame + "}";
  printLine(line);
  return 0;
}

}  // namespace fieldwright
