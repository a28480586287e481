#include "pagereader.h"

#include <cmath>
#include <cstdio>

#include "json_out.h"
#include "text.h"

namespace pagereader {

namespace {

bool beginsWithHttp(const std::string& text) { return text.compare(0, 4, "http") == 0; }

// The text of a URL value or of a text value; nothing for other kinds.
std::optional<std::string> urlText(const CFTypeRef& value) {
  if (!value || (value->kind != CFKind::url && value->kind != CFKind::string)) return std::nullopt;
  return value->string;  // a URL value holds its absolute string
}

void printLine(std::string line) {
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

// Asks the application to expose its web content; browsers built on
// Chromium and Electron apps build their accessibility tree only then.
void setManualAccessibility(const AXUIElementRef& app) {
  AXUIElementSetAttributeValue(app, "AXManualAccessibility", CFBooleanCreate(true));  // status ignored
}

int infoMode() {
  NSRunningApplicationRef app = NSWorkspaceFrontmostApplication();
  if (!app) failError("no_frontmost_app");
  pid_t pid = processIdentifier(app);
  AXUIElementRef axApp = AXUIElementCreateApplication(pid);

  std::string line = "{\"ok\":true";
  appendStringPair(line, "app", localizedName(app).value_or("?"));
  if (auto bundle = bundleIdentifier(app)) appendStringPair(line, "bundleId", *bundle);
  line += ",\"pid\":" + std::to_string(pid);

  WindowLookup found = findWindow(axApp);
  if (!found.window) {
    line += ",\"winErr\":" + std::to_string(found.status) + "}";
    printLine(std::move(line));
    return 0;
  }
  if (auto title = getString(found.window, "AXTitle"); title && !title->empty())
    appendStringPair(line, "windowTitle", *title);
  if (auto document = getString(found.window, "AXDocument"); document && !document->empty())
    appendStringPair(line, "axDocument", *document);
  std::optional<std::string> url = findWebAreaUrl(found.window);
  if (!url) {
    setManualAccessibility(axApp);
    sleepMicros(manualAccessibilityWaitInfoMicros);
    url = findWebAreaUrl(found.window);
  }
  if (url) appendStringPair(line, "pageUrl", *url);
  line += '}';
  printLine(std::move(line));
  return 0;
}

struct PageText {
  TextResult result;
  size_t chars = 0;
  std::string landmark = "none";
};

// The landmark's text when it is long enough, else the longer of the
// landmark's and the whole page's (the landmark's on a tie).
PageText readPageText(const AXUIElementRef& webArea, const std::optional<Landmark>& landmark) {
  PageText out;
  if (!landmark) {
    out.result = collectStaticText(webArea);
    out.chars = graphemeCount(out.result.text);
    return out;
  }
  out.landmark = landmark->kind;
  out.result = collectStaticText(landmark->element);
  out.chars = graphemeCount(out.result.text);
  if (out.chars > landmarkEnoughChars) return out;
  TextResult whole = collectStaticText(webArea);
  size_t wholeChars = graphemeCount(whole.text);
  if (out.chars < wholeChars) {
    whole.nodesVisited += out.result.nodesVisited;
    whole.truncated = whole.truncated || out.result.truncated;
    out.result = std::move(whole);
    out.chars = wholeChars;
  }
  return out;
}

int textMode(const std::string& urlContains) {
  NSRunningApplicationRef app = NSWorkspaceFrontmostApplication();
  if (!app) failError("no_frontmost_app");
  AXUIElementRef axApp = AXUIElementCreateApplication(processIdentifier(app));
  setManualAccessibility(axApp);
  sleepMicros(manualAccessibilityWaitTextMicros);

  double start = wallClockSeconds();
  WindowLookup found = findWindow(axApp);
  if (!found.window) failError("no_window_" + std::to_string(found.status));
  std::optional<WebArea> area = findWebAreaElement(found.window, urlContains);
  if (!area) failError("no_web_area");
  std::optional<Landmark> landmark = findLandmark(area->element);
  PageText page = readPageText(area->element, landmark);
  int64_t ms = elapsedMs(start, wallClockSeconds());

  std::string line;
  line.reserve(page.result.text.size() + 160);
  line += "{\"ok\":true,\"chars\":" + std::to_string(page.chars);
  line += ",\"nodesVisited\":" + std::to_string(page.result.nodesVisited);
  line += ",\"ms\":" + std::to_string(ms);
  line += ",\"landmark\":\"";
  line += page.landmark;
  line += "\",\"urlMatched\":";
  line += area->matched ? "true" : "false";
  if (page.result.truncated) line += ",\"axTruncated\":true";
  appendStringPair(line, "text", page.result.text);
  line += '}';
  printLine(std::move(line));
  return 0;
}

}  // namespace

WindowLookup findWindow(const AXUIElementRef& app) {
  AXError status = kAXErrorSuccess;
  for (const char* attribute : {"AXFocusedWindow", "AXMainWindow"}) {
    CFTypeRef value;
    status = AXUIElementCopyAttributeValue(app, attribute, &value);
    if (status == kAXErrorSuccess && value && value->kind == CFKind::element && value->element)
      return {value->element, kAXErrorSuccess};
  }
  return {nullptr, status};
}

std::optional<std::string> findWebAreaUrl(const AXUIElementRef& window) {
  std::optional<std::string> found;
  searchTree(window, webAreaUrlLimits, [&](const AXUIElementRef& element) {
    if (getRole(element) != "AXWebArea") return Step::descend;
    CFTypeRef value;
    if (AXUIElementCopyAttributeValue(element, "AXURL", &value) == kAXErrorSuccess)
      if (auto url = urlText(value); url && beginsWithHttp(*url)) {
        found = std::move(url);
        return Step::stop;
      }
    return Step::leaf;
  });
  return found;
}

std::optional<WebArea> findWebAreaElement(const AXUIElementRef& window,
                                          const std::string& urlContains) {
  std::optional<WebArea> matched, first;
  searchTree(window, webAreaElementLimits, [&](const AXUIElementRef& element) {
    if (getRole(element) != "AXWebArea") return Step::descend;
    CFTypeRef value;
    AXUIElementCopyAttributeValue(element, "AXURL", &value);  // the status is not consulted here
    std::string url = urlText(value).value_or("");
    if (!beginsWithHttp(url)) return Step::leaf;
    if (urlContains.empty() || url.find(urlContains) != std::string::npos) {
      matched = WebArea{element, true};
      return Step::stop;
    }
    if (!first) first = WebArea{element, false};
    return Step::leaf;
  });
  return matched ? matched : first;
}

std::optional<Landmark> findLandmark(const AXUIElementRef& webArea) {
  std::optional<Landmark> found;
  searchTree(webArea, landmarkLimits, [&](const AXUIElementRef& element) {
    std::string subrole = getLooseString(element, "AXSubrole");
    if (subrole == "AXLandmarkMain") {
      found = Landmark{element, "main"};
      return Step::stop;
    }
    if (subrole == "AXDocumentArticle") {
      found = Landmark{element, "article"};
      return Step::stop;
    }
    return Step::descend;
  });
  return found;
}

TextResult collectStaticText(const AXUIElementRef& root) {
  TextResult result;
  SearchEnd end = searchTree(root, staticTextLimits, [&](const AXUIElementRef& element) {
    if (getRole(element) != "AXStaticText") return Step::descend;
    // Every part is non-empty, so an empty text means no part yet.
    if (auto value = getString(element, "AXValue"); value && !value->empty()) {
      if (!result.text.empty()) result.text += ' ';
      result.text += *value;
    }
    return Step::leaf;
  });
  result.nodesVisited = end.taken;
  result.truncated = end.deadlinePassed || end.dropped;
  return result;
}

int64_t elapsedMs(double startSeconds, double endSeconds) {
  double micros = std::round((endSeconds - startSeconds) * 1e6);
  if (!std::isfinite(micros) || std::fabs(micros) > 9e18) return 0;
  return static_cast<int64_t>(micros) / 1000;  // truncates toward zero
}

int run(const std::vector<std::string>& args) {
  if (args.size() < 2) failError("usage");
  if (args[1] == "info") return infoMode();
  if (args[1] == "text") return textMode(args.size() > 2 ? args[2] : std::string());
  failError("unknown_cmd");
}

}  // namespace pagereader
