// Focused element resolution: the frontmost application's own answer, or a
// bounded search of its focused window for the one focused text element.
#pragma once

#include <string>

#include "platform.h"

namespace fieldwright {

// "application" or "focused_window_descendant": how the last returned
// element was found. Changes only when an element is returned.
extern std::string focusSource;
// The status of the last read of the application's "AXFocusedUIElement".
extern AXError focusReadError;

constexpr double focusSearchBudgetSeconds = 0.25;

struct FocusedElement {
  AXUIElementRef element;
  std::string appName;  // "?" when the application has no name
};

// Fails the process with "no_frontmost_app" or
// "no_focused_element(<focusReadError>) app=<name>".
FocusedElement focusedElement();
// The same resolution without failing: nullptr when there is nothing.
AXUIElementRef focusedElementIfAny();
AXUIElementRef resolveFocusedElement(const NSRunningApplicationRef& application);
// The element's "AXWindow", or nullptr.
AXUIElementRef elementWindow(const AXUIElementRef& element);

std::string appNameOf(const NSRunningApplicationRef& application);

}  // namespace fieldwright
