/*
 * Carries out one command and answers in JSON. `run` picks the command by name; it checks its
 * arguments, finds the application and talks to it through the Accessibility API. Each failed
 * check ends in `fail`, which does not return, so the code after a check can dereference what was
 * tested. The order of checks decides which code is reported when several things are wrong:
 * arguments, then the running application, then the accessibility permission. `dump` and
 * `find-shortcut` read the menus through a `Walker`; `press` follows the titles itself.
 */
#include "commands.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "args.h"
#include "dynamic.h"
#include "shortcuts.h"
#include "text.h"
#include "walker.h"

namespace barlister {

namespace {

constexpr int64_t kDefaultBudgetMs = 600;
constexpr int64_t kMaxBudgetMs = 10000;
// Limits one message to the application. The walker looks at its budget between reads, so a slow
// reply can still carry it past the budget.
constexpr float kWalkTimeoutSeconds = 0.25f;
constexpr float kPressTimeoutSeconds = 1.0f;

std::string number(int64_t n) { return std::to_string(n); }
std::string text(const std::string& s) { return str(s, EscapeForm::extended); }
std::string texts(const std::vector<std::string>& list) { return arr(list, EscapeForm::extended); }

}  // namespace

void buildTables() {
  buildShortcutTables();
  buildWalkerTables();
  // The patterns compile when first needed (dynamic.cpp).
}

// Text that is no positive number gives the same null as a pid without an application, so `dump`
// reports both as app_not_found.
NSRunningApplicationRef resolvePid(std::string_view target) {
  if (target == "front") return NSWorkspaceFrontmostApplication();
  std::optional<pid_t> pid = parsePositivePid(target);
  if (!pid) return nullptr;
  return NSRunningApplicationWithProcessIdentifier(*pid);
}

std::string appObj(const NSRunningApplicationRef& app) {
  return obj({{"name", str(localizedName(app), EscapeForm::extended)},
              {"bundleId", str(bundleIdentifier(app), EscapeForm::extended)},
              {"pid", number(processIdentifier(app))}});
}

// Set twice because menu elements are separate objects from the application element: the value on
// the system-wide element is the default for the whole process and so reaches them too.
void setTimeout(const AXUIElementRef& element, float seconds) {
  {
    AXUIElementRef systemWide = AXUIElementCreateSystemWide();
    AXUIElementSetMessagingTimeout(systemWide, seconds);
  }
  AXUIElementSetMessagingTimeout(element, seconds);
}

std::optional<pid_t> parsePositivePid(std::string_view text) {
  std::optional<int32_t> pid = parsePid(text);
  if (!pid || *pid <= 0) return std::nullopt;
  return static_cast<pid_t>(*pid);
}

int64_t budgetFrom(const std::vector<std::string>& args) {
  auto option = std::find(args.begin(), args.end(), "--budget-ms");
  // The first test must come first, since the end iterator cannot be advanced. The second covers
  // an option that is the last argument and has no value.
  if (option == args.end() || option + 1 == args.end()) return kDefaultBudgetMs;
  std::optional<int64_t> n = parseInt64(*(option + 1));
  // Values below 1 fall back to the default, while large ones are cut to the maximum: 0 gives 600,
  // 20000 gives 10000.
  if (!n || *n < 1) return kDefaultBudgetMs;
  return std::min(*n, kMaxBudgetMs);
}

std::optional<std::vector<std::string>> parsePath(std::string_view input) {
  // The last argument turns exceptions off; malformed JSON comes back as a discarded value, tested
  // next.
  nlohmann::json j = nlohmann::json::parse(input.begin(), input.end(), nullptr, false);
  // Two titles are the minimum, a menu of the bar and an item in it, so `runPress` may read
  // titles[1] without a test of its own.
  if (j.is_discarded() || !j.is_array() || j.size() < 2) return std::nullopt;
  std::vector<std::string> path;
  path.reserve(j.size());
  for (const auto& element : j) {
    if (!element.is_string()) return std::nullopt;
    const auto& title = element.get_ref<const std::string&>();
    // A dump writes dynamic items with an empty title. A path copied from one is refused here,
    // where it could otherwise match a separator.
    if (title.empty()) return std::nullopt;
    path.push_back(title);
  }
  return path;
}

void fail(std::string_view code, const Pairs& extra) { failReason(code, extra, EscapeForm::extended); }

void runDump(const std::vector<std::string>& args) {
  if (args.size() < 3) fail("bad_pid");
  int64_t budgetMs = budgetFrom(args);
  const std::string& target = args[2];
  NSRunningApplicationRef app = resolvePid(target);
  if (!app) fail(target == "front" ? "no_frontmost" : "app_not_found");
  if (!AXIsProcessTrusted()) fail("accessibility_not_trusted");
  AXUIElementRef appElement = AXUIElementCreateApplication(processIdentifier(app));
  setTimeout(appElement, kWalkTimeoutSeconds);

  Walker walker(budgetMs);
  std::optional<std::vector<OutMenu>> menus = walker.walkApp(appElement);
  // Null means that no menu bar could be read. A bar without further menus gives an empty list and
  // a normal answer.
  if (!menus) fail("no_menu_bar", {{"app", appObj(app)}, {"ms", number(elapsedMs())}});

  std::string menusJson = "[";
  for (const OutMenu& menu : *menus) {
    // The string begins as "[", so a length above 1 means that a menu has already been written.
    if (menusJson.size() > 1) menusJson += ',';
    menusJson += "{\"index\":" + number(menu.index) + ",\"title\":" + text(menu.title) + ",\"items\":[";
    for (size_t i = 0; i < menu.items.size(); ++i) {
      if (i) menusJson += ',';
      appendItemJson(menusJson, menu.items[i]);
    }
    menusJson += "]}";
  }
  menusJson += ']';
  emit({{"ok", "true"},
        {"app", appObj(app)},
        {"ms", number(elapsedMs())},
        {"truncated", jsonBool(walker.truncated)},
        {"itemCount", number(walker.count)},
        {"menus", menusJson}});
}

void runPress(const std::vector<std::string>& args) {
  if (args.size() < 4) fail("bad_pid");
  std::optional<pid_t> pid = parsePositivePid(args[2]);
  if (!pid) fail("bad_pid");
  std::optional<std::vector<std::string>> path = parsePath(args[3]);
  if (!path) fail("bad_path");
  if (!NSRunningApplicationWithProcessIdentifier(*pid)) fail("app_not_found");
  if (!AXIsProcessTrusted()) fail("accessibility_not_trusted");
  AXUIElementRef appElement = AXUIElementCreateApplication(*pid);
  setTimeout(appElement, kPressTimeoutSeconds);

  std::optional<std::vector<AXUIElementRef>> barItems = menuBarItems(appElement);
  if (!barItems) fail("no_menu_bar");
  if (barItems->empty()) fail("menu_item_not_found");
  auto titleIs = [](const AXUIElementRef& element, const std::string& want) {
    std::optional<std::string> title = asString(copyAttr(element, "AXTitle"));
    return title && canonicallyEqual(*title, want);
  };
  const std::vector<std::string>& titles = *path;
  // Zero can mean "no match" because the loop starts at 1. A match also ends the loop, so the
  // first of two menus with equal titles wins.
  size_t matched = 0;  // position 0 is never matched here
  for (size_t i = 1; i < barItems->size() && !matched; ++i)
    if (titleIs((*barItems)[i], titles[0])) matched = i;
  // Position 0 is compared after the other menus have failed to match, so another menu with the
  // same title is still usable.
  if (!matched) fail(titleIs((*barItems)[0], titles[0]) ? "apple_menu_refused" : "menu_item_not_found");
  // The walk leaves this entry out of the listing, and a press refuses it in the same place:
  // directly under the menu at position 1.
  if (matched == 1 && isServicesTitle(titles[1])) fail("menu_item_not_found");

  AXUIElementRef menu = firstMenuChild((*barItems)[matched]);
  if (!menu) fail("menu_item_not_found");
  // The path has at least two titles, so the loop below either fails or reaches the press that
  // sets this.
  AXError status = kAXErrorSuccess;
  for (size_t level = 1; level < titles.size(); ++level) {
    std::vector<AXUIElementRef> children = asElements(copyAttr(menu, "AXChildren"));
    if (children.empty()) fail("menu_item_not_found");
    // The first sibling with the title is taken, even if it is disabled and a later one with the
    // same title is not.
    auto child = std::find_if(children.begin(), children.end(),
                              [&](const AXUIElementRef& c) { return titleIs(c, titles[level]); });
    if (child == children.end()) fail("menu_item_not_found");
    RawItem item = readItem(*child);
    if (level + 1 == titles.size()) {
      if (item.submenu) fail("has_submenu");
      if (!item.enabled) fail("menu_disabled");
      status = AXUIElementPerformAction(item.element, "AXPress");
    } else {
      // Items on the way down are followed whether enabled or not; the enabled test applies to the
      // last one.
      if (!item.submenu) fail("menu_item_not_found");
      menu = item.submenu;
    }
  }
  // kAXErrorCannotComplete also covers an application that did not reply in time. The press may
  // have taken effect, and maybeDone tells the caller so before it tries again.
  if (status != kAXErrorSuccess)
    fail("ax_press_failed", {{"axStatus", number(status)},
                             {"maybeDone", jsonBool(status == kAXErrorCannotComplete)},
                             {"path", texts(titles)},
                             {"ms", number(elapsedMs())}});
  emit({{"ok", "true"},
        {"path", texts(titles)},
        {"enabledBefore", "true"},
        {"axStatus", "0"},
        {"ms", number(elapsedMs())}});
}

void runFindShortcut(const std::vector<std::string>& args) {
  if (args.size() < 5) fail("bad_args");
  std::optional<pid_t> pid = parsePositivePid(args[2]);
  if (!pid) fail("bad_args");
  std::string key = toLowerUnicode(args[3]);
  if (key.empty()) fail("bad_args");
  // An empty list is a valid request for a shortcut without modifiers; null is the error.
  std::optional<std::vector<std::string>> wanted = parseMods(args[4]);
  if (!wanted) fail("bad_args");
  if (!NSRunningApplicationWithProcessIdentifier(*pid)) fail("app_not_found");
  if (!AXIsProcessTrusted()) fail("accessibility_not_trusted");
  AXUIElementRef appElement = AXUIElementCreateApplication(*pid);
  setTimeout(appElement, kWalkTimeoutSeconds);

  Walker walker(kDefaultBudgetMs);
  std::optional<std::vector<OutMenu>> menus = walker.walkApp(appElement);
  if (!menus) fail("no_menu_bar");
  for (const OutMenu& menu : *menus) {
    for (const OutItem& item : menu.items) {
      if (!item.shortcut || item.dynamic) continue;
      // Comparing the lists depends on order. It works because `normalizeModifiers` and
      // `parseMods` both write cmd, ctrl, alt, shift.
      if (item.shortcut->modifiers != *wanted || !canonicallyEqual(item.shortcut->key, key)) continue;
      emit({{"ok", "true"},
            {"found", "true"},
            {"path", texts(item.path)},
            {"title", text(item.title)},
            {"enabled", jsonBool(item.enabled)},
            {"ms", number(elapsedMs())}});
      return;
    }
  }
  // Not finding the shortcut is still an ok answer. When truncated is true, the shortcut may
  // belong to an item the walk did not reach.
  emit({{"ok", "true"},
        {"found", "false"},
        {"truncated", jsonBool(walker.truncated)},
        {"ms", number(elapsedMs())}});
}

int run(const std::vector<std::string>& args) {
  if (args.size() < 2) fail("no_command");
  const std::string& command = args[1];
  if (command == "dump")
    runDump(args);
  else if (command == "press")
    runPress(args);
  else if (command == "find-shortcut")
    runFindShortcut(args);
  else
    fail("unknown_command");
  return 0;
}

}  // namespace barlister
