/*
 * Finds the focused element in two stages: the front application's own answer, then, when that
 * gives no element, a time-limited search below its focused window. Both public entry points go
 * through resolveFocusedElement and differ in what an empty result means: focusedElement ends the
 * run, focusedElementIfAny hands back nullptr. The two globals describe the latest resolution, so
 * focusSource is to be read after a call that returned an element.
 */
#include "focus.h"

#include "json_out.h"
#include "reads.h"
#include "search.h"

namespace fieldwright {

std::string focusSource = "application";
AXError focusReadError = 0;

std::string appNameOf(const NSRunningApplicationRef& application) {
  return localizedName(application).value_or("?");
}

FocusedElement focusedElement() {
  NSRunningApplicationRef front = NSWorkspaceFrontmostApplication();
  if (!front) failError("no_frontmost_app");
  AXUIElementRef element = resolveFocusedElement(front);
  std::string name = appNameOf(front);
  // The number reported is the status of the direct read, not of the search, so it is 0 when that
  // read succeeded but held no usable element.
  if (!element)
    failError("no_focused_element(" + std::to_string(focusReadError) + ") app=" + name);
  return {element, name};
}

AXUIElementRef focusedElementIfAny() {
  NSRunningApplicationRef front = NSWorkspaceFrontmostApplication();
  if (!front) return nullptr;
  return resolveFocusedElement(front);
}

AXUIElementRef resolveFocusedElement(const NSRunningApplicationRef& application) {
  pid_t pid = processIdentifier(application);
  AXUIElementRef appElement = AXUIElementCreateApplication(pid);
  CFTypeRef value;
  focusReadError = AXUIElementCopyAttributeValue(appElement, "AXFocusedUIElement", &value);
  // Success alone is not enough: the value may be empty or of another kind, and then the search
  // below gets its chance.
  if (focusReadError == kAXErrorSuccess && value && value->kind == CFKind::element &&
      value->element) {
    focusSource = "application";
    return value->element;
  }
  // The search route: only for an active application with a focused window.
  if (!isActive(application)) return nullptr;
  AXUIElementRef window = getElement(appElement, "AXFocusedWindow");
  if (!window) return nullptr;

  const double deadline = wallClockSeconds() + focusSearchBudgetSeconds;
  // Shared by reference with the two lambdas: a failed child read clears it, and withinBudget then
  // reports false before the deadline.
  bool budget = true;
  auto children = [&budget](const AXUIElementRef& node) {
    std::vector<AXUIElementRef> kids;
    CFTypeRef list;
    AXError status = AXUIElementCopyAttributeValue(node, "AXChildren", &list);
    if (status == kAXErrorSuccess) {
      // An element with no children, or without the attribute, is a plain leaf and leaves the
      // budget untouched.
      if (list && list->kind == CFKind::array)
        for (const CFTypeRef& item : list->array)
          if (item && item->kind == CFKind::element && item->element) kids.push_back(item->element);
    } else if (status != kAXErrorNoValue && status != kAXErrorAttributeUnsupported) {
      budget = false;  // an element that cannot answer: the search cannot be complete
    }
    return kids;
  };
  auto role = [](const AXUIElementRef& node) { return getString(node, "AXRole").value_or(""); };
  auto focused = [](const AXUIElementRef& node) {
    CFTypeRef flag;
    return AXUIElementCopyAttributeValue(node, "AXFocused", &flag) == kAXErrorSuccess && flag &&
           flag->kind == CFKind::boolean && flag->boolean;
  };
  auto withinBudget = [&budget, deadline] { return budget && wallClockSeconds() < deadline; };
  std::optional<AXUIElementRef> found =
      uniqueFocusedTextDescendant(window, children, role, focused, withinBudget);

  // The answer counts only if the same application is still in front and active.
  NSRunningApplicationRef front = NSWorkspaceFrontmostApplication();
  // The search may run for about a quarter of a second, long enough for the user to switch
  // applications, so the process in front is compared with the one searched.
  if (!front || processIdentifier(front) != pid || !isActive(application)) return nullptr;
  if (!found) return nullptr;
  // Set after the last check, so a search that ends in nullptr leaves the earlier source in place.
  focusSource = "focused_window_descendant";
  return *found;
}

AXUIElementRef elementWindow(const AXUIElementRef& element) {
  return getElement(element, "AXWindow");
}

}  // namespace fieldwright
