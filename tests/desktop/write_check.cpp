// A probe of the linux backend's write side for the desktop cases: answers
// the status of one platform call on a live application, as a JSON line.
//
//   write_check PID press ROLE TITLE     AXPress on the first element (breadth
//                                        first, menu bar included) with that
//                                        role and title: {"status":N}
//   write_check PID press-later ROLE TITLE
//                                        as press, with a 1 s messaging
//                                        timeout, after printing {"found":true}
//                                        and reading a line from standard input
//                                        (the case stops the application then)
//   write_check PID focus ROLE TITLE     AXFocused set to true on that element:
//                                        {"status":N}
//   write_check PID set-value TEXT       AXValue set on the application's
//                                        focused element: {"status":N}
//   write_check PID manual               AXManualAccessibility set to true on
//                                        the application and on its first
//                                        window: {"app":N,"window":M}
//   write_check PID writes               for each line of standard input (a
//                                        text in hex), as a guarded write does:
//                                        the focused element's value and
//                                        selection read, then AXSelectedText
//                                        set to the text: {"status":N}
//   write_check PID crossed TEXT         the focused element's selection read,
//                                        {"read":true}, a line read from
//                                        standard input, the selection of the
//                                        first AXTextArea read, then TEXT
//                                        written to the focused element through
//                                        the handle first read: {"status":N}
//
// Exit status 2 when the element is not found or the arguments are wrong.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <string>

#include "atspi/app_snapshot.h"
#include "platform.h"

namespace {

std::string text(const AXUIElementRef& e, const char* attribute) {
  CFTypeRef v;
  if (AXUIElementCopyAttributeValue(e, attribute, &v) != kAXErrorSuccess || !v || v->kind != CFKind::string)
    return "";
  return v->string;
}

std::vector<AXUIElementRef> elements(const AXUIElementRef& e, const char* attribute) {
  std::vector<AXUIElementRef> out;
  CFTypeRef v;
  if (AXUIElementCopyAttributeValue(e, attribute, &v) != kAXErrorSuccess || !v) return out;
  if (v->kind == CFKind::element && v->element) out.push_back(v->element);
  if (v->kind == CFKind::array)
    for (const CFTypeRef& c : v->array)
      if (c && c->kind == CFKind::element && c->element) out.push_back(c->element);
  return out;
}

AXUIElementRef find(const AXUIElementRef& app, const std::string& role, const std::string& title) {
  std::deque<AXUIElementRef> queue;
  for (auto& e : elements(app, "AXMenuBar")) queue.push_back(e);
  for (auto& e : elements(app, "AXWindows")) queue.push_back(e);
  for (int seen = 0; !queue.empty() && seen < 5000; ++seen) {
    AXUIElementRef e = queue.front();
    queue.pop_front();
    if (text(e, "AXRole") == role && text(e, "AXTitle") == title) return e;
    for (auto& c : elements(e, "AXChildren")) queue.push_back(c);
  }
  return nullptr;
}

std::string fromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// One connection for many writes: the randomized runs make hundreds.
int writes(const AXUIElementRef& app) {
  std::string line;
  while (std::getline(std::cin, line)) {
    lnx::renewWalkBudget();  // each line is one write of its own, as a host's run is
    auto focused = elements(app, "AXFocusedUIElement");
    AXError status = kAXErrorNoValue;
    if (!focused.empty()) {
      CFTypeRef value, range;
      // The reads a guarded write makes before it writes.
      AXUIElementCopyAttributeValue(focused[0], "AXValue", &value);
      AXUIElementCopyAttributeValue(focused[0], "AXSelectedTextRange", &range);
      status = AXUIElementSetAttributeValue(focused[0], "AXSelectedText", CFStringCreate(fromHex(line)));
    }
    std::printf("{\"status\":%d}\n", status);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  pid_t pid = static_cast<pid_t>(std::atoi(argv[1]));
  std::string command = argv[2];
  AXUIElementRef app = AXUIElementCreateApplication(pid);
  if (command == "press" && argc == 5) {
    AXUIElementRef e = find(app, argv[3], argv[4]);
    if (!e) return 2;
    std::printf("{\"status\":%d}\n", AXUIElementPerformAction(e, "AXPress"));
    return 0;
  }
  if (command == "press-later" && argc == 5) {
    AXUIElementRef e = find(app, argv[3], argv[4]);
    if (!e) return 2;
    AXUIElementSetMessagingTimeout(app, 1.0f);
    std::printf("{\"found\":true}\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin)) return 2;
    std::printf("{\"status\":%d}\n", AXUIElementPerformAction(e, "AXPress"));
    return 0;
  }
  if (command == "focus" && argc == 5) {
    AXUIElementRef e = find(app, argv[3], argv[4]);
    if (!e) return 2;
    std::printf("{\"status\":%d}\n", AXUIElementSetAttributeValue(e, "AXFocused", CFBooleanCreate(true)));
    return 0;
  }
  if (command == "set-value" && argc == 4) {
    auto focused = elements(app, "AXFocusedUIElement");
    if (focused.empty()) return 2;
    std::printf("{\"status\":%d}\n", AXUIElementSetAttributeValue(focused[0], "AXValue", CFStringCreate(argv[3])));
    return 0;
  }
  if (command == "writes") return writes(app);
  if (command == "crossed" && argc == 4) {
    auto focused = elements(app, "AXFocusedUIElement");
    AXUIElementRef other = find(app, "AXTextArea", "");
    if (focused.empty() || !other) return 2;
    CFTypeRef range;
    AXUIElementCopyAttributeValue(focused[0], "AXSelectedTextRange", &range);
    std::printf("{\"read\":true}\n");
    std::fflush(stdout);
    std::string line;
    if (!std::getline(std::cin, line)) return 2;
    AXUIElementCopyAttributeValue(other, "AXSelectedTextRange", &range);
    std::printf("{\"status\":%d}\n", AXUIElementSetAttributeValue(focused[0], "AXSelectedText", CFStringCreate(argv[3])));
    return 0;
  }
  if (command == "manual") {
    auto windows = elements(app, "AXWindows");
    if (windows.empty()) return 2;
    AXError a = AXUIElementSetAttributeValue(app, "AXManualAccessibility", CFBooleanCreate(true));
    AXError w = AXUIElementSetAttributeValue(windows[0], "AXManualAccessibility", CFBooleanCreate(true));
    std::printf("{\"app\":%d,\"window\":%d}\n", a, w);
    return 0;
  }
  return 2;
}
