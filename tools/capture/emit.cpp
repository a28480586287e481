// The capture as a scenario: every answer the walk got, written so that the
// simulated desktop gives it back, and nothing it would answer the same way
// without being told.
#include <cmath>
#include <set>

#include "capture.h"
#include "scenario_values.h"
#include "utf8.h"

namespace capture {

namespace {

using json = nlohmann::json;

// Attributes the simulated desktop computes when a scenario does not give
// them: a -25205 answer to one of these must be written out.
const std::set<std::string> kComputed = {"AXChildren", "AXParent", "AXWindow", "AXFocused",
                                         "AXSelectedText", "AXNumberOfCharacters"};

// How one node's texts are redacted.
enum class Context { plain, menuBar, webArea };

class Writer {
 public:
  Writer(const Capture& c, bool redact) : c_(c), redact_(redact) {}

  std::string id(int n) const {
    std::string out = "e";
    out += std::to_string(n);
    return out;
  }

  scenario::ElementName element(const CFValue& v) const {
    auto it = c_.refs.find(&v);
    if (it != c_.refs.end()) {
      if (it->second == 0) return {"", true, c_.target};
      return {id(it->second)};
    }
    // Another application's element: the sim knows it only as an application.
    pid_t pid = 0;
    AXUIElementGetPid(v.element, &pid);
    return {"", true, pid};
  }

  // The notation's writer, its texts replaced by placeholders when hidden
  // (the whole text, or a URL's part after its host).
  scenario::Writer writer(bool hide, bool url) const {
    scenario::Writer w;
    w.element = [this](const CFValue& v) { return element(v); };
    if (hide)
      w.text = [url](const std::string& text, CFKind kind) {
        return url || kind == CFKind::url ? redactUrl(text) : placeholder(text);
      };
    return w;
  }

  json answer(const Answer& a, bool hide, bool url = false) const {
    return scenario::writeAnswer(scenario::Answer{a.status, a.value}, writer(hide, url));
  }

  // Whether an attribute's text is the user's (docs/capture.md).
  bool hides(const std::string& attr, int n, Context ctx) const {
    if (!redact_) return false;
    if (attr == "AXValue" || attr == "AXSelectedText" || attr == "AXDocument" || attr == "AXURL") return true;
    if (attr == "AXTitle") return n != 0 && ctx != Context::menuBar;
    if (attr == "AXDescription" || attr == "AXHelp") return ctx == Context::webArea;
    return false;
  }

  // Whether the structure already answers AXChildren / AXParent as captured.
  bool childrenImplied(int n, const Answer& a) const {
    const Node& node = c_.nodes[static_cast<size_t>(n)];
    if (a.status != kAXErrorSuccess || !a.value || a.value->kind != CFKind::array) return false;
    if (a.value->array.size() != node.children.size()) return false;
    for (size_t i = 0; i < node.children.size(); ++i) {
      auto it = c_.refs.find(a.value->array[i].get());
      if (it == c_.refs.end() || it->second != node.children[i]) return false;
    }
    return true;
  }

  bool parentImplied(int n, const Answer& a) const {
    if (n == 0 || a.status != kAXErrorSuccess || !a.value || a.value->kind != CFKind::element) return false;
    auto it = c_.refs.find(a.value.get());
    return it != c_.refs.end() && it->second == c_.nodes[static_cast<size_t>(n)].parent;
  }

  // One node's own keys (its children are added by the caller).
  json node(int n, Context ctx) const {
    const Node& node = c_.nodes[static_cast<size_t>(n)];
    json out = json::object();
    if (n != 0) out["id"] = id(n);
    json attrs = json::object();
    for (const auto& [attr, a] : node.attrs) {
      if (attr == "AXChildren" && childrenImplied(n, a)) continue;
      if (attr == "AXParent" && parentImplied(n, a)) continue;
      if (n != 0 && !kComputed.count(attr) && a.status == kAXErrorAttributeUnsupported && !a.value) continue;
      attrs[attr] = answer(a, hides(attr, n, ctx), attr == "AXDocument" || attr == "AXURL");
    }
    if (!attrs.empty()) out["attrs"] = std::move(attrs);
    if (node.settable) out["settable"] = *node.settable;
    if (node.multipleStatus) out["multipleStatus"] = *node.multipleStatus;
    if (!node.bounds.empty()) {
      const Answer& first = node.bounds.front().second;
      if (node.bounds.size() == 1 && first.status != kAXErrorSuccess) {
        if (first.status != kAXErrorAttributeUnsupported)
          out["param"] = json{{"AXBoundsForRange", answer(first, false)}};
      } else {
        json list = json::array();
        for (const auto& [r, a] : node.bounds)
          list.push_back(json::array({answer(Answer{kAXErrorSuccess, AXValueCreate(kAXValueCFRangeType, &r)}, false),
                                      answer(a, false)}));
        out["paramAnswers"] = json{{"AXBoundsForRange", list}};
      }
    }
    return out;
  }

  // The application's tree as JSON text, written without recursion (a
  // capture can be thousands of levels deep, deeper than a recursive writer's
  // stack allows): one element a line, its own keys first, then its children.
  // `appKeys` are the application's keys beside its element's.
  std::string tree(const json& appKeys) const {
    size_t count = c_.nodes.size();
    std::vector<Context> ctx(count, Context::plain);
    std::vector<int> stack{0};
    while (!stack.empty()) {
      int n = stack.back();
      stack.pop_back();
      for (int k : c_.nodes[static_cast<size_t>(n)].children) {
        Context inherited = ctx[static_cast<size_t>(n)];
        if (k == c_.menuBar) inherited = Context::menuBar;
        auto role = c_.nodes[static_cast<size_t>(k)].attrs.find("AXRole");
        if (role != c_.nodes[static_cast<size_t>(k)].attrs.end() && role->second.value &&
            role->second.value->kind == CFKind::string && role->second.value->string == "AXWebArea")
          inherited = Context::webArea;
        ctx[static_cast<size_t>(k)] = inherited;
        stack.push_back(k);
      }
    }
    std::string out;
    // Opens an element: its own keys, and the children's list when it has any.
    auto open = [&](int n, size_t depth) {
      json own = node(n, ctx[static_cast<size_t>(n)]);
      if (n == 0) own.update(appKeys);
      std::string text = own.dump(-1, ' ', false, json::error_handler_t::replace);
      out += '\n';
      out.append(std::min<size_t>(depth, 40), ' ');
      if (c_.nodes[static_cast<size_t>(n)].children.empty()) {
        out += text;
        return false;
      }
      text.pop_back();  // the closing brace
      out += text;
      out += text.size() > 1 ? ",\"children\":[" : "\"children\":[";
      return true;
    };
    struct Level {
      int node;
      size_t next = 0;
    };
    std::vector<Level> levels;
    if (open(0, 0)) levels.push_back({0});
    while (!levels.empty()) {
      Level& level = levels.back();
      const std::vector<int>& kids = c_.nodes[static_cast<size_t>(level.node)].children;
      if (level.next < kids.size()) {
        if (level.next > 0) out += ',';
        int k = kids[level.next++];
        if (open(k, levels.size())) levels.push_back({k});
      } else {
        out += "]}";
        levels.pop_back();
      }
    }
    return out;
  }

 private:
  const Capture& c_;
  bool redact_;
};

}  // namespace

std::string toScenario(const Capture& c, bool redact) {
  Writer w(c, redact);
  json s = json::object();
  s["capture"] = json{{"target", c.target},
                      {"redacted", redact},
                      {"nodes", c.nodes.size()},
                      {"truncated", !c.truncatedBy.empty()},
                      {"ms", c.ms}};
  if (!c.truncatedBy.empty()) {
    s["capture"]["truncatedBy"] = c.truncatedBy;
    s["capture"]["unread"] = c.unread;
  }
  s["trusted"] = c.trusted;
  bool frontListed = c.frontmost && std::any_of(c.apps.begin(), c.apps.end(),
                                                [&](const AppEntry& a) { return a.pid == *c.frontmost; });
  s["frontmost"] = frontListed ? json(*c.frontmost) : json(nullptr);
  if (c.screen)
    s["screen"] = json{{"frame", {scenario::writeCoordinate(c.screen->frame.origin.x),
                                  scenario::writeCoordinate(c.screen->frame.origin.y),
                                  scenario::writeCoordinate(c.screen->frame.size.width),
                                  scenario::writeCoordinate(c.screen->frame.size.height)}},
                       {"scale", scenario::writeCoordinate(c.screen->backingScaleFactor)}};
  else
    s["screen"] = nullptr;
  if (!c.hits.empty()) {
    json hits = json::array();
    for (const auto& [p, a] : c.hits)
      hits.push_back(json{{"point", {scenario::writeCoordinate(p.x), scenario::writeCoordinate(p.y)}},
                           {"answer", w.answer(a, false)}});
    s["elementAtPoints"] = std::move(hits);
  }
  std::string out = "{";
  for (auto it = s.begin(); it != s.end(); ++it) {
    out += json(it.key()).dump();
    out += ": ";
    out += it.value().dump(-1, ' ', false, json::error_handler_t::replace);
    out += ",\n";
  }
  out += "\"apps\": [";
  for (size_t i = 0; i < c.apps.size(); ++i) {
    const AppEntry& a = c.apps[i];
    json app = json::object();
    app["pid"] = a.pid;
    app["name"] = a.name ? json(sanitizeUtf8(*a.name)) : json(nullptr);
    app["bundleId"] = a.bundleId ? json(sanitizeUtf8(*a.bundleId)) : json(nullptr);
    app["policy"] = a.policy;
    app["active"] = a.active;
    if (i) out += ",";
    if (a.pid == c.target && !c.nodes.empty()) {
      if (c.focus > 0) app["focus"] = w.id(c.focus);
      out += w.tree(app);
    } else {
      out += '\n';
      out += app.dump(-1, ' ', false, json::error_handler_t::replace);
    }
  }
  out += "]}\n";
  return out;
}

}  // namespace capture
