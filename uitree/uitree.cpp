#include "uitree.h"

#include <cmath>
#include <cstdio>

#include "text.h"

namespace uitree {

const std::set<std::string> interactiveRoles = {
    "AXButton",      "AXCheckBox",    "AXComboBox",   "AXLink",
    "AXMenuBarItem", "AXMenuButton",  "AXMenuItem",   "AXPopUpButton",
    "AXRadioButton", "AXSearchField", "AXSlider",     "AXTabButton",
    "AXTextArea",    "AXTextField",   "AXIncrementor", "AXSegmentedControl"};

CFTypeRef attr(const AXUIElementRef& element, const std::string& name) {
  CFTypeRef value;
  if (AXUIElementCopyAttributeValue(element, name, &value) != kAXErrorSuccess) return nullptr;
  return value;
}

std::optional<std::string> str(const AXUIElementRef& element, const std::string& name) {
  CFTypeRef v = attr(element, name);
  if (!v || v->kind != CFKind::string) return std::nullopt;
  return v->string;
}

std::optional<CGRect> rect(const AXUIElementRef& element) {
  CFTypeRef position = attr(element, "AXPosition");
  if (!position) return std::nullopt;
  CFTypeRef size = attr(element, "AXSize");
  if (!size) return std::nullopt;
  CGRect r;
  if (!AXValueGetValue(position, kAXValueCGPointType, &r.origin) ||
      !AXValueGetValue(size, kAXValueCGSizeType, &r.size))
    return std::nullopt;
  return r;
}

std::string clean(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  for (char c : label) out += c == '\n' ? ' ' : c == '|' ? '/' : c;
  // A line feed after a carriage return becomes a space like any other, so
  // CR LF turns into CR and a space: two characters where there was one.
  // firstGraphemes cuts the sanitized text itself: no second copy of a long label.
  return firstGraphemes(out, 40);
}

namespace {

// Truncation toward zero into a 64-bit integer; nothing when the value is
// not finite or does not fit.
std::optional<long long> truncated(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  double t = std::trunc(v);
  if (t < -9.2233720368547758e18 || t >= 9.2233720368547758e18) return std::nullopt;
  return static_cast<long long>(t);
}

}  // namespace

std::optional<std::string> elementLine(const std::string& role, const std::string& label,
                                       const CGRect& r) {
  auto cx = truncated(r.origin.x + r.size.width / 2);
  auto cy = truncated(r.origin.y + r.size.height / 2);
  auto w = truncated(r.size.width);
  auto h = truncated(r.size.height);
  if (!cx || !cy || !w || !h) return std::nullopt;
  std::string line = role.size() >= 2 ? role.substr(2) : std::string();
  line += '|';
  line += clean(label);
  line += '|' + std::to_string(*cx) + ',' + std::to_string(*cy);
  line += '|' + std::to_string(*w) + 'x' + std::to_string(*h);
  return line;
}

void walk(const AXUIElementRef& element, int depth, std::vector<std::string>& out) {
  if (out.size() >= maxElements || depth > maxDepth) return;
  std::string role = str(element, "AXRole").value_or("");
  if (interactiveRoles.count(role)) {
    auto r = rect(element);
    if (r && r->size.width >= 4 && r->size.height >= 4) {
      std::optional<std::string> label = str(element, "AXTitle");
      if (!label) label = str(element, "AXDescription");
      if (!label) label = str(element, "AXValue");
      if (!label) label = str(element, "AXPlaceholderValue");
      if (auto line = elementLine(role, label.value_or(""), *r)) out.push_back(*line);
    }
  }
  CFTypeRef children = attr(element, "AXChildren");
  if (!children || children->kind != CFKind::array) return;
  for (const CFTypeRef& child : children->array) {
    if (out.size() >= maxElements) break;
    if (!child || child->kind != CFKind::element) continue;
    walk(child->element, depth + 1, out);
  }
}

namespace {

void printLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace

int run(const std::vector<std::string>& cliArgs) {
  bool front = false, running = false;
  for (size_t i = 1; i < cliArgs.size(); ++i) {
    if (cliArgs[i] == "--front") front = true;
    if (cliArgs[i] == "--running") running = true;
  }
  if (front) {
    NSRunningApplicationRef app = NSWorkspaceFrontmostApplication();
    printLine(app ? localizedName(app).value_or("") : "");
    return 0;
  }
  if (running) {
    for (const auto& app : NSWorkspaceRunningApplications())
      if (activationPolicy(app) == 0) printLine(localizedName(app).value_or(""));
    return 0;
  }
  std::vector<std::string> out;
  NSRunningApplicationRef app = NSWorkspaceFrontmostApplication();
  if (!app) {
    printLine("ERR|no_frontmost");
    return 1;
  }
  AXUIElementRef axApp = AXUIElementCreateApplication(processIdentifier(app));
  printLine("APP|" + localizedName(app).value_or("?"));
  std::fflush(stdout);
  if (CFTypeRef menuBar = attr(axApp, "AXMenuBar"); menuBar && menuBar->kind == CFKind::element)
    walk(menuBar->element, 0, out);
  if (CFTypeRef windows = attr(axApp, "AXWindows"); windows && windows->kind == CFKind::array) {
    for (const CFTypeRef& w : windows->array)
      if (w && w->kind == CFKind::element) walk(w->element, 0, out);
  }
  for (const auto& line : out) printLine(line);
  return 0;
}

}  // namespace uitree
