// The walk: the application element, its focused element and that element's
// ancestry first, then the whole tree breadth-first, each element asked
// every attribute a program reads.
#include <algorithm>
#include <cmath>
#include <deque>
#include <set>

#include "capture.h"
#include "utf8.h"

namespace capture {

namespace {

// What the programs read of any element.
const std::vector<std::string> kAttributes = {
    "AXRole",      "AXSubrole",  "AXTitle",     "AXDescription",        "AXHelp",
    "AXIdentifier", "AXValue",   "AXPlaceholderValue", "AXPosition",    "AXSize",
    "AXEnabled",   "AXFocused",  "AXChildren",  "AXParent",             "AXWindow",
    "AXDocument",  "AXURL",      "AXSelectedTextRange", "AXSelectedText", "AXNumberOfCharacters"};
// And of the application element.
const std::vector<std::string> kAppAttributes = {"AXWindows", "AXMenuBar", "AXFocusedUIElement",
                                                 "AXFocusedWindow", "AXMainWindow"};
// And of menus and their items (roles beginning with AXMenu): barlister reads
// these in one multiple-attribute read.
const std::vector<std::string> kMenuItemAttributes = {
    "AXTitle", "AXEnabled", "AXMenuItemMarkChar", "AXMenuItemCmdChar", "AXMenuItemCmdModifiers",
    "AXMenuItemCmdVirtualKey", "AXMenuItemCmdGlyph", "AXChildren"};
// Asked whether settable on the focused element and on text fields.
const std::vector<std::string> kSettable = {"AXValue", "AXSelectedTextRange", "AXSelectedText"};
const std::set<std::string> kTextRoles = {"AXTextField", "AXTextArea", "AXComboBox", "AXSearchField"};

constexpr float kTimeoutSeconds = 1.0f;  // a hung application costs this per call, not 6 s
constexpr int kAncestryMax = 256;
constexpr uint32_t kSettleMicros = 500000;

std::optional<std::string> text(const Node& n, const std::string& attr) {
  auto it = n.attrs.find(attr);
  if (it == n.attrs.end() || it->second.status != kAXErrorSuccess || !it->second.value ||
      it->second.value->kind != CFKind::string)
    return std::nullopt;
  return it->second.value->string;
}

Node nodeOf(const AXUIElementRef& e) {
  Node n;
  n.element = e;
  return n;
}

AXUIElementRef elementOf(const Answer& a) {
  if (a.status != kAXErrorSuccess || !a.value || a.value->kind != CFKind::element) return nullptr;
  return a.value->element;
}

class Walker {
 public:
  Walker(const Limits& limits, Capture& c) : limits_(limits), c_(c) {
    deadlineNs_ = monotonicNanos() + static_cast<uint64_t>(limits.budgetMs) * 1000000ull;
  }

  void run() {
    AXUIElementRef app = AXUIElementCreateApplication(c_.target);
    AXUIElementSetMessagingTimeout(app, kTimeoutSeconds);
    c_.nodes.push_back(nodeOf(app));
    c_.nodes[0].placed = true;
    warmUp(app);
    read(0);
    // The focused element and its ancestry come first, so a capture cut
    // short still holds what fieldwright and strokecaster read.
    if (AXUIElementRef f = elementOf(c_.nodes[0].attrs["AXFocusedUIElement"])) {
      c_.focus = intern(f, {});
      std::vector<int> chain{c_.focus};
      while (chain.size() < kAncestryMax && withinLimits()) {
        int n = chain.back();
        if (!c_.nodes[static_cast<size_t>(n)].read) read(n);
        AXUIElementRef up = elementOf(c_.nodes[static_cast<size_t>(n)].attrs["AXParent"]);
        if (!up) break;
        int p = intern(up, ancestorsOf(n));
        if (std::find(chain.begin(), chain.end(), p) != chain.end() || p == 0) break;
        chain.push_back(p);
      }
    }
    if (AXUIElementRef bar = elementOf(c_.nodes[0].attrs["AXMenuBar"])) c_.menuBar = intern(bar, c_.nodes[0].children);
    // Everything else, breadth-first from the application element.
    std::deque<int> queue{0};
    std::vector<bool> queued(1, true);
    while (!queue.empty()) {
      int n = queue.front();
      queue.pop_front();
      if (!c_.nodes[static_cast<size_t>(n)].read) {
        if (!withinLimits()) break;
        read(n);
      }
      for (int k : c_.nodes[static_cast<size_t>(n)].children) {
        if (queued.size() <= static_cast<size_t>(k)) queued.resize(static_cast<size_t>(k) + 1, false);
        if (!queued[static_cast<size_t>(k)]) {
          queued[static_cast<size_t>(k)] = true;
          queue.push_back(k);
        }
      }
    }
    if (c_.frontmost == c_.target) askHits();
    // Elements only referred to (a focused window outside AXWindows, say).
    for (size_t i = 0; i < c_.nodes.size() && withinLimits(); ++i)
      if (!c_.nodes[i].read) read(static_cast<int>(i));
    for (size_t i = 0; i < c_.nodes.size(); ++i) {
      if (!c_.nodes[i].read) ++c_.unread;
      if (!c_.nodes[i].placed) place(static_cast<int>(i), parentFor(static_cast<int>(i)));
    }
    if (c_.unread && c_.truncatedBy.empty()) c_.truncatedBy = "nodes";
  }

 private:
  // Some applications answer the first questions about an element before
  // they have worked the answers out (Firefox gives a page's frame as -1,-1
  // and its text bounds as zeros until a moment after it was first asked).
  // Asking the focused element once and pausing lets such answers settle
  // before the ones that are kept.
  void warmUp(const AXUIElementRef& app) {
    CFTypeRef focused, ignored;
    if (AXUIElementCopyAttributeValue(app, "AXFocusedUIElement", &focused) != kAXErrorSuccess || !focused ||
        focused->kind != CFKind::element || !focused->element)
      return;
    AXUIElementCopyAttributeValue(focused->element, "AXPosition", &ignored);
    AXUIElementCopyAttributeValue(focused->element, "AXSize", &ignored);
    CFRange first{0, 1};
    AXUIElementCopyParameterizedAttributeValue(focused->element, "AXBoundsForRange",
                                               AXValueCreate(kAXValueCFRangeType, &first), &ignored);
    sleepMicros(kSettleMicros);
  }

  bool withinLimits() {
    if (!c_.truncatedBy.empty()) return false;
    if (readCount_ >= limits_.maxNodes) c_.truncatedBy = "nodes";
    else if (monotonicNanos() >= deadlineNs_) c_.truncatedBy = "time";
    return c_.truncatedBy.empty();
  }

  std::vector<int> ancestorsOf(int n) {
    std::vector<int> out;
    for (int p = c_.nodes[static_cast<size_t>(n)].parent; p >= 0 && out.size() < kAncestryMax;
         p = c_.nodes[static_cast<size_t>(p)].parent)
      out.push_back(p);
    return out;
  }

  // The node of an element: among the likely ones first, then among all.
  int intern(const AXUIElementRef& e, const std::vector<int>& likely) {
    for (int k : likely)
      if (CFEqual(c_.nodes[static_cast<size_t>(k)].element, e)) return k;
    for (size_t k = 0; k < c_.nodes.size(); ++k)
      if (CFEqual(c_.nodes[k].element, e)) return static_cast<int>(k);
    c_.nodes.push_back(nodeOf(e));
    return static_cast<int>(c_.nodes.size()) - 1;
  }

  // A child found in an AXChildren list: new, one met through a reference,
  // or (rarely) one listed twice; only the last two need looking for.
  int internChild(const AXUIElementRef& e, int parent) {
    std::vector<int> likely = ancestorsOf(parent);
    likely.push_back(parent);
    likely.insert(likely.end(), referred_.begin(), referred_.end());
    for (int k : likely)
      if (CFEqual(c_.nodes[static_cast<size_t>(k)].element, e)) return k;
    c_.nodes.push_back(nodeOf(e));
    c_.nodes.back().fromChildren = true;
    return static_cast<int>(c_.nodes.size()) - 1;
  }

  // Where an element no AXChildren list holds goes: under its AXParent
  // answer, unless that closes a loop of parents; else under the application.
  int parentFor(int n) {
    auto it = c_.nodes[static_cast<size_t>(n)].attrs.find("AXParent");
    if (it == c_.nodes[static_cast<size_t>(n)].attrs.end() || !elementOf(it->second)) return 0;
    auto ref = c_.refs.find(it->second.value.get());
    if (ref == c_.refs.end()) return 0;
    for (int a = ref->second; a >= 0; a = c_.nodes[static_cast<size_t>(a)].parent)
      if (a == n) return 0;
    return ref->second;
  }

  void place(int n, int parent) {
    Node& node = c_.nodes[static_cast<size_t>(n)];
    node.placed = true;
    node.parent = parent;
    c_.nodes[static_cast<size_t>(parent)].children.push_back(n);
  }

  void noteReferences(int n, const CFTypeRef& v) {
    if (!v) return;
    if (v->kind == CFKind::element && v->element) {
      // The application element itself, or another application's, is not a node.
      pid_t pid = 0;
      if (AXUIElementGetPid(v->element, &pid) == kAXErrorSuccess && pid != c_.target) return;
      int k = intern(v->element, ancestorsOf(n));
      c_.refs[v.get()] = k;
      if (!c_.nodes[static_cast<size_t>(k)].fromChildren && k != 0 &&
          std::find(referred_.begin(), referred_.end(), k) == referred_.end())
        referred_.push_back(k);
      return;
    }
    if (v->kind == CFKind::array)
      for (const CFTypeRef& item : v->array) noteReferences(n, item);
  }

  Answer ask(const AXUIElementRef& e, const std::string& attr) {
    Answer a;
    a.status = AXUIElementCopyAttributeValue(e, attr, &a.value);
    return a;
  }

  void read(int n) {
    ++readCount_;
    AXUIElementRef e = c_.nodes[static_cast<size_t>(n)].element;
    std::map<std::string, Answer> attrs;
    for (const auto& attr : kAttributes) attrs[attr] = ask(e, attr);
    if (n == 0)
      for (const auto& attr : kAppAttributes) attrs[attr] = ask(e, attr);
    std::string role;
    if (attrs["AXRole"].status == kAXErrorSuccess && attrs["AXRole"].value &&
        attrs["AXRole"].value->kind == CFKind::string)
      role = attrs["AXRole"].value->string;
    std::optional<AXError> multipleStatus;
    if (role.rfind("AXMenu", 0) == 0) {
      for (const auto& attr : kMenuItemAttributes)
        if (!attrs.count(attr)) attrs[attr] = ask(e, attr);
      CFTypeRef values;
      AXError s = AXUIElementCopyMultipleAttributeValues(e, kMenuItemAttributes, 0, &values);
      if (s != kAXErrorSuccess) multipleStatus = s;
    }
    {
      Node& node = c_.nodes[static_cast<size_t>(n)];
      node.read = true;
      node.attrs = attrs;
      node.multipleStatus = multipleStatus;
    }
    for (const auto& [name, a] : attrs)
      if (name != "AXChildren") noteReferences(n, a.value);
    // The children, in their order; a child already placed elsewhere stays there.
    std::vector<int> listed;
    const Answer& kids = attrs["AXChildren"];
    if (kids.status == kAXErrorSuccess && kids.value && kids.value->kind == CFKind::array) {
      for (const CFTypeRef& item : kids.value->array) {
        if (!item || item->kind != CFKind::element || !item->element) continue;
        int k = internChild(item->element, n);
        c_.refs[item.get()] = k;
        Node& child = c_.nodes[static_cast<size_t>(k)];
        if (k == 0 || (child.placed && child.parent != n)) continue;
        if (!child.placed) {
          child.placed = true;
          child.parent = n;
        }
        if (std::find(listed.begin(), listed.end(), k) == listed.end()) listed.push_back(k);
      }
    }
    // Children placed here before (through the ancestry) that the list lacks keep their place after it.
    for (int k : c_.nodes[static_cast<size_t>(n)].children)
      if (std::find(listed.begin(), listed.end(), k) == listed.end()) listed.push_back(k);
    c_.nodes[static_cast<size_t>(n)].children = listed;
    if (kTextRoles.count(role) || n == c_.focus) askSettable(n);
    if (n == c_.focus || (kTextRoles.count(role) && attrs["AXFocused"].value &&
                          attrs["AXFocused"].value->kind == CFKind::boolean && attrs["AXFocused"].value->boolean))
      askBounds(n);
  }

  // The frame of a read node, when it has a finite one.
  std::optional<CGRect> frameOf(const Node& n) {
    auto p = n.attrs.find("AXPosition");
    auto z = n.attrs.find("AXSize");
    CGRect r;
    if (p == n.attrs.end() || z == n.attrs.end() || p->second.status || z->second.status ||
        !AXValueGetValue(p->second.value, kAXValueCGPointType, &r.origin) ||
        !AXValueGetValue(z->second.value, kAXValueCGSizeType, &r.size))
      return std::nullopt;
    if (!std::isfinite(r.origin.x + r.origin.y + r.size.width + r.size.height)) return std::nullopt;
    return r;
  }

  // At each element's centre as uitree prints it (truncated to whole points),
  // which is where a host clicks and fieldwright elementat is asked.
  void askHits() {
    std::vector<CGPoint> points;
    for (size_t i = 0; i < c_.nodes.size() && points.size() < limits_.maxHitPoints; ++i) {
      if (!c_.nodes[i].read) continue;
      auto r = frameOf(c_.nodes[i]);
      if (!r || r->size.width < 1 || r->size.height < 1) continue;
      CGPoint p{std::trunc(r->origin.x + r->size.width / 2), std::trunc(r->origin.y + r->size.height / 2)};
      if (std::fabs(p.x) > 1e7 || std::fabs(p.y) > 1e7) continue;
      if (std::none_of(points.begin(), points.end(), [&](const CGPoint& q) { return q.x == p.x && q.y == p.y; }))
        points.push_back(p);
    }
    AXUIElementRef systemWide = AXUIElementCreateSystemWide();
    for (const CGPoint& p : points) {
      if (monotonicNanos() >= deadlineNs_) break;
      AXUIElementRef hit;
      Answer a;
      a.status = AXUIElementCopyElementAtPosition(systemWide, static_cast<float>(p.x), static_cast<float>(p.y), &hit);
      if (hit) a.value = CFElementCreate(hit);
      noteReferences(0, a.value);
      c_.hits.emplace_back(p, a);
    }
  }

  void askSettable(int n) {
    std::vector<std::string> yes;
    for (const auto& attr : kSettable) {
      bool settable = false;
      if (AXUIElementIsAttributeSettable(c_.nodes[static_cast<size_t>(n)].element, attr, &settable) ==
              kAXErrorSuccess &&
          settable)
        yes.push_back(attr);
    }
    c_.nodes[static_cast<size_t>(n)].settable = yes;
  }

  // AXBoundsForRange at every offset of the text up to a limit (an empty
  // and a one-unit range), over the whole text and over the selection.
  void askBounds(int n) {
    Node& node = c_.nodes[static_cast<size_t>(n)];
    if (!node.bounds.empty()) return;
    int64_t length = static_cast<int64_t>(utf16Length(text(node, "AXValue").value_or("")));
    auto count = node.attrs.find("AXNumberOfCharacters");
    if (count != node.attrs.end() && count->second.status == kAXErrorSuccess && count->second.value &&
        count->second.value->kind == CFKind::number)
      length = std::max(length, count->second.value->integer);
    std::vector<CFRange> ranges;
    for (int64_t i = 0; i <= std::min<int64_t>(length, static_cast<int64_t>(limits_.maxBoundsOffsets)); ++i) {
      ranges.push_back({i, 0});
      ranges.push_back({i, 1});  // also past the end: what a field answers there is kept too
    }
    ranges.push_back({0, length});
    CFRange sel;
    auto it = node.attrs.find("AXSelectedTextRange");
    if (it != node.attrs.end() && it->second.status == kAXErrorSuccess &&
        AXValueGetValue(it->second.value, kAXValueCFRangeType, &sel))
      ranges.push_back(sel);
    AXUIElementRef e = node.element;
    std::vector<std::pair<CFRange, Answer>> out;
    for (const CFRange& r : ranges) {
      if (std::any_of(out.begin(), out.end(), [&](const auto& p) {
            return p.first.location == r.location && p.first.length == r.length;
          }))
        continue;
      Answer a;
      a.status = AXUIElementCopyParameterizedAttributeValue(e, "AXBoundsForRange",
                                                            AXValueCreate(kAXValueCFRangeType, &r), &a.value);
      out.push_back({r, a});
      // A field that has no bounds at all answers the same for every range.
      if (out.size() == 1 && a.status != kAXErrorSuccess) break;
    }
    c_.nodes[static_cast<size_t>(n)].bounds = std::move(out);
  }

  Limits limits_;
  Capture& c_;
  uint64_t deadlineNs_ = 0;
  size_t readCount_ = 0;
  std::vector<int> referred_;  // nodes first met through a reference
};

}  // namespace

std::optional<Capture> capture(std::optional<pid_t> pid, const Limits& limits, std::string& problem) {
  uint64_t start = monotonicNanos();
  Capture c;
  NSRunningApplicationRef front = NSWorkspaceFrontmostApplication();
  if (front) c.frontmost = processIdentifier(front);
  NSRunningApplicationRef target = pid ? NSRunningApplicationWithProcessIdentifier(*pid) : front;
  if (!target) {
    problem = pid ? "no running application has pid " + std::to_string(*pid) : "no frontmost application";
    return std::nullopt;
  }
  c.target = processIdentifier(target);
  for (const auto& app : NSWorkspaceRunningApplications())
    c.apps.push_back({processIdentifier(app), localizedName(app), bundleIdentifier(app), activationPolicy(app),
                      isActive(app)});
  if (std::none_of(c.apps.begin(), c.apps.end(), [&](const AppEntry& a) { return a.pid == c.target; }))
    c.apps.push_back({c.target, localizedName(target), bundleIdentifier(target), activationPolicy(target),
                      isActive(target)});
  c.screen = NSScreenMainScreen();
  c.trusted = AXIsProcessTrusted();
  if (c.trusted) {
    AXUIElementSetMessagingTimeout(AXUIElementCreateSystemWide(), kTimeoutSeconds);
    Walker(limits, c).run();
  }
  c.ms = static_cast<int64_t>((monotonicNanos() - start) / 1000000);
  return c;
}

}  // namespace capture
