// pagereader: the frontmost window's title, document and page URL ("info"),
// and the visible text of the web page shown in it ("text").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"
#include "search.h"

namespace pagereader {

// Limits of the four searches.
inline constexpr SearchLimits webAreaUrlLimits{0.9, 800, 14, 40};
inline constexpr SearchLimits webAreaElementLimits{1.2, 1200, 14, 40};
inline constexpr SearchLimits landmarkLimits{0.8, 3000, 12, 60};
inline constexpr SearchLimits staticTextLimits{3.0, 20000, 40, allChildren};

// A landmark's text of more characters than this is used without looking
// at the rest of the page.
inline constexpr size_t landmarkEnoughChars = 199;

inline constexpr uint32_t manualAccessibilityWaitInfoMicros = 250000;
inline constexpr uint32_t manualAccessibilityWaitTextMicros = 400000;

struct WindowLookup {
  AXUIElementRef window;  // null: no window
  AXError status = kAXErrorSuccess;  // of the last read, when there is no window
};

struct WebArea {
  AXUIElementRef element;
  bool matched = false;  // its URL holds the filter (always, with an empty filter)
};

struct Landmark {
  AXUIElementRef element;
  std::string kind;  // "main" or "article"
};

struct TextResult {
  std::string text;          // the values, joined by single spaces
  int64_t nodesVisited = 0;  // entries taken off the queue, dropped ones included
  bool truncated = false;
};

// The focused window, else the main window; else none, with the status of
// the main-window read.
WindowLookup findWindow(const AXUIElementRef& app);

// The URL of the first web area (breadth-first) whose "AXURL" begins with "http".
std::optional<std::string> findWebAreaUrl(const AXUIElementRef& window);
// The first web page whose URL contains `urlContains`, else the first web
// page with matched false; none without any web page.
std::optional<WebArea> findWebAreaElement(const AXUIElementRef& window,
                                          const std::string& urlContains);
std::optional<Landmark> findLandmark(const AXUIElementRef& webArea);
TextResult collectStaticText(const AXUIElementRef& root);

// Whole milliseconds between two wall-clock readings, truncated. The
// difference is first rounded to microseconds so that the double's
// representation error cannot push a whole millisecond below itself.
int64_t elapsedMs(double startSeconds, double endSeconds);

// The whole program; returns the exit status (failures end the process).
int run(const std::vector<std::string>& args);

}  // namespace pagereader
