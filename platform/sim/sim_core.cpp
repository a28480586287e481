// Scenario loading, the virtual clock, scheduled changes and the journal.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "scenario_values.h"
#include "sim.h"

// Builds one in-memory desktop from a JSON scenario and then moves it through virtual time. The
// first call of desktop() loads it: element trees are built first, with object, array and null
// values set aside, and those values are resolved once the ids they may refer to are known; focus,
// the frontmost application, the screen and timed changes follow. After that, advanceNs() moves
// the clock and applies the changes that have come due. Rejected input goes to scenarioError(),
// which ends the process, so the readers have no failure result to pass back.
extern const char* const kSampleDesktopJson;  // generated from sample_desktop.json

namespace sim {

namespace {

// Null until desktop() is first called. nodeById, applyChange and elementName use it directly
// instead of calling desktop(), so they need that call to have been made already.
Desktop* gDesktop = nullptr;

// Roles that newNode gives a default set of settable attributes when the element has no "settable"
// key of its own.
const std::set<std::string> kTextRoles = {"AXTextField", "AXTextArea", "AXComboBox",
                                          "AXSearchField"};

// Shorthand node keys and the attribute each stands for.
const std::map<std::string, std::string> kShorthands = {
    {"role", "AXRole"},
    {"subrole", "AXSubrole"},
    {"title", "AXTitle"},
    {"description", "AXDescription"},
    {"help", "AXHelp"},
    {"identifier", "AXIdentifier"},
    {"value", "AXValue"},
    {"placeholder", "AXPlaceholderValue"},
    {"document", "AXDocument"},
    {"enabled", "AXEnabled"},
    {"focused", "AXFocused"},
    {"mark", "AXMenuItemMarkChar"},
    {"cmdChar", "AXMenuItemCmdChar"},
    {"cmdModifiers", "AXMenuItemCmdModifiers"},
    {"cmdVirtualKey", "AXMenuItemCmdVirtualKey"},
    {"cmdGlyph", "AXMenuItemCmdGlyph"},
};

}  // namespace

// Turns the reader's BadValue exception into a scenario error. scenarioError ends the process, so
// control does not fall out of the catch without a return value.
double parseNumber(const json& j, const std::string& path) {
  try {
    return scenario::readCoordinate(j, path);
  } catch (const scenario::BadValue& e) {
    scenarioError(e.path, e.problem);
  }
}

namespace {

double number(const json& j, const std::string& path) { return parseNumber(j, path); }

// The length must match exactly, and a bad entry is reported with its own index, such as
// ".frame[2]" for the third number of a frame.
std::vector<double> numbers(const json& j, size_t n, const std::string& path) {
  if (!j.is_array() || j.size() != n)
    scenarioError(path, "expected an array of " + std::to_string(n) + " numbers");
  std::vector<double> out;
  for (size_t i = 0; i < n; ++i) out.push_back(number(j[i], path + "[" + std::to_string(i) + "]"));
  return out;
}

AXError status(const json& j, const std::string& path) {
  if (!j.is_number_integer()) scenarioError(path, "expected an integer status");
  return j.get<AXError>();
}

std::string text(const json& j, const std::string& path) {
  if (!j.is_string()) scenarioError(path, "expected a string");
  return j.get<std::string>();
}

// Where a scenario value sits, as a chain of path pieces: a deep tree costs
// one short piece per level, and the whole path is spelled out only for an
// error. While an element is read, gBase is its piece and the paths handed
// to the checks are relative to it (".frame").
struct PathPiece {
  int parent;
  std::string piece;
};
// Pieces refer to their parents by index, so the vector may be appended to while elements are
// read, but nothing in it may be removed or reordered.
std::vector<PathPiece> gPieces;
// At -1, scenarioError takes paths as absolute. Code that sets it must put it back to -1 when
// done, or a later absolute path would be printed behind the path of an unrelated element.
int gBase = -1;

int piece(int parent, std::string text) {
  gPieces.push_back({parent, std::move(text)});
  return static_cast<int>(gPieces.size()) - 1;
}

// Walks from the piece up to its root and joins the parts in reverse. With piece 0 = "$.apps[0]",
// piece 1 = ".children" under 0 and piece 2 = "[3]" under 1, spell(2) gives
// "$.apps[0].children[3]".
std::string spell(int p) {
  std::vector<const std::string*> parts;
  for (; p >= 0; p = gPieces[static_cast<size_t>(p)].parent) parts.push_back(&gPieces[static_cast<size_t>(p)].piece);
  std::string out;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += **it;
  return out;
}

// Nodes whose attribute values are parsed in a second pass, once every id is
// known (values may refer to any element).
struct Pending {
  // An index into Desktop::nodes, which stays right while more elements are appended before the
  // second pass.
  int node;
  std::string attr;
  // A copy, not a pointer into the scenario: some values are temporaries made by newNode, such as
  // the {"range": ...} wrapped around a selection, and are gone by the second pass.
  json value;
  int base;          // the element's path piece
  std::string path;  // relative to it
  bool param = false;
  std::optional<json> parameter = std::nullopt;  // a "paramAnswers" entry: the parameter it answers
};
// Points at a local vector of load() while the trees are built and the values resolved, and is
// null otherwise. newNode writes through it without a check, so it must be set before any newNode
// call.
std::vector<Pending>* gPending = nullptr;

// One list of child elements waiting to be built. A "menu" or "menuBar" list
// first makes its container element, when its turn comes.
struct ChildList {
  int owner = -1;  // the element the list belongs to
  // Borrowed from the JSON being read, so that JSON must stay in place and unchanged until the
  // list has been built.
  const json* list = nullptr;
  int where = -1;  // path piece of the list
  const char* defaultRole = nullptr;
  const char* container = nullptr;  // "AXMenu" or "AXMenuBar"
  // Progress, filled in as the list is built:
  int parent = -1;  // the element its entries go into
  // Index of the next entry to read. A repeat or nest entry is passed over as soon as it is read,
  // and its copies are then counted by `left`.
  size_t next = 0;
  // A {"repeat"/"nest": n, "element": e} entry in progress.
  const json* generated = nullptr;
  json shell;  // a nest's outer copies: e without its children
  bool nest = false;
  int64_t left = 0, count = 0;
  int generatedParent = -1;
  int generatedWhere = -1;
};

// Makes one element and reads its own keys; its child lists are appended to
// `lists` in key order, to be built later (no recursion, so any depth works).
int newNode(Desktop& d, pid_t pid, int parent, const json& jIn, int where, const char* defaultRole,
            std::vector<ChildList>& lists) {
  // A "-" entry is read as an element that has just a title; its role comes from the list's
  // default, so in a menu it becomes an AXMenuItem like its neighbours.
  static const json kSeparator = json{{"title", ""}};
  const json& j = jIn.is_string() && jIn.get<std::string>() == "-" ? kSeparator : jIn;
  gBase = where;
  if (!j.is_object()) scenarioError("", "expected an element object (or \"-\" in a menu)");
  int index = static_cast<int>(d.nodes.size());
  d.nodes.emplace_back();
  {
    Node& n = d.nodes.back();
    n.pid = pid;
    n.parent = parent;
    // The default id, from the position in d.nodes. It is not entered in byId here; only an
    // explicit "id" is.
    n.id = "#" + std::to_string(index);
  }
  // Scalars cannot refer to other elements, so they are parsed at once;
  // only objects and arrays wait for every id to be known.
  auto pend = [&](const std::string& attr, const json& v, const std::string& p) {
    // A null waits for the second pass as objects and arrays do, because parseAttr reads that pass
    // and can yield a status as well as a value, whereas a plain scalar here is stored with a
    // success status.
    if (v.is_primitive() && !v.is_null())
      d.nodes[static_cast<size_t>(index)].attrs[attr] = Attr{kAXErrorSuccess, parseValue(v, p)};
    else
      gPending->push_back({index, attr, v, where, p});
  };
  bool hasRole = false;
  bool hasSettable = false;
  bool hasEnabled = false;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    const json& v = it.value();
    std::string p = "." + k;
    Node& n = d.nodes[static_cast<size_t>(index)];
    if (k == "id") {
      n.id = text(v, p);
      // byId belongs to the desktop, so an id must be unique across all applications and
      // processes, not just within its own tree.
      if (d.byId.count(n.id)) scenarioError(p, "duplicate id \"" + n.id + "\"");
      d.byId[n.id] = index;
    } else if (kShorthands.count(k)) {
      if (k == "role") hasRole = true;
      if (k == "enabled") hasEnabled = true;
      pend(kShorthands.at(k), v, p);
    } else if (k.rfind("AX", 0) == 0) {
      if (k == "AXRole") hasRole = true;
      if (k == "AXEnabled") hasEnabled = true;
      pend(k, v, p);
    } else if (k == "attrs") {
      if (!v.is_object()) scenarioError(p, "expected an object of attributes");
      for (auto a = v.begin(); a != v.end(); ++a) {
        if (a.key() == "AXRole") hasRole = true;
        if (a.key() == "AXEnabled") hasEnabled = true;
        pend(a.key(), a.value(), p + "." + a.key());
      }
    } else if (k == "url") {
      // A plain string is wrapped so that it is read as a URL and not as a string value. Any other
      // form is passed on as it stands, which lets the attribute use the general answer notation.
      pend("AXURL", v.is_string() ? json{{"url", v}} : v, p);
    } else if (k == "frame") {
      // One key fills two attributes: [10, 20, 300, 40] gives AXPosition (10, 20) and AXSize (300,
      // 40). Numbers cannot refer to elements, so both are stored at once.
      auto f = numbers(v, 4, p);
      CGPoint pt{f[0], f[1]};
      CGSize sz{f[2], f[3]};
      n.attrs["AXPosition"] = Attr{kAXErrorSuccess, AXValueCreate(kAXValueCGPointType, &pt)};
      n.attrs["AXSize"] = Attr{kAXErrorSuccess, AXValueCreate(kAXValueCGSizeType, &sz)};
    } else if (k == "selection") {
      // Called for its check alone, so that a selection with the wrong count or type is reported
      // under this key; the result is dropped and the range itself is read in the second pass.
      numbers(v, 2, p);
      pend("AXSelectedTextRange", json{{"range", v}}, p);
    } else if (k == "param") {
      if (!v.is_object()) scenarioError(p, "expected an object of parameterized attributes");
      // These wait even when they are scalars, since the `true` flag has to travel with them: it
      // makes load() store them in params and not among the plain attributes.
      for (auto a = v.begin(); a != v.end(); ++a)
        gPending->push_back({index, a.key(), a.value(), where, p + "." + a.key(), true});
    } else if (k == "paramAnswers") {
      if (!v.is_object()) scenarioError(p, "expected {attribute: [[parameter, answer], ...]}");
      for (auto a = v.begin(); a != v.end(); ++a) {
        std::string ap = p + "." + a.key();
        if (!a.value().is_array()) scenarioError(ap, "expected an array of [parameter, answer] pairs");
        for (size_t i = 0; i < a.value().size(); ++i) {
          const json& pair = a.value()[i];
          std::string ip = ap + "[" + std::to_string(i) + "]";
          if (!pair.is_array() || pair.size() != 2) scenarioError(ip, "expected [parameter, answer]");
          // The path must end in exactly "[1]": for the parameter, load() cuts these three
          // characters off and puts "[0]" in their place, so ".paramAnswers.X[2][1]" becomes
          // ".paramAnswers.X[2][0]".
          gPending->push_back({index, a.key(), pair[1], where, ip + "[1]", true, pair[0]});
        }
      }
    } else if (k == "settable") {
      // Set even for an empty array, so "settable": [] on a text field turns off the defaults
      // given further down and leaves nothing settable.
      hasSettable = true;
      if (!v.is_array()) scenarioError(p, "expected an array of attribute names");
      for (size_t i = 0; i < v.size(); ++i) n.settable.insert(text(v[i], p));
    } else if (k == "writeStatus") {
      if (!v.is_object()) scenarioError(p, "expected {attribute: status}");
      for (auto a = v.begin(); a != v.end(); ++a)
        n.writeStatus[a.key()] = status(a.value(), p + "." + a.key());
    } else if (k == "onWrite") {
      if (!v.is_object()) scenarioError(p, "expected {attribute: [changes]}");
      for (auto a = v.begin(); a != v.end(); ++a) {
        // The shape of each change is checked while loading, so a misspelt key shows up before any
        // write happens. Ids inside are not looked up here, as the elements they name may not have
        // been built yet.
        if (!a.value().is_array()) scenarioError(p + "." + a.key(), "expected an array of changes");
        for (size_t c = 0; c < a.value().size(); ++c)
          checkChange(a.value()[c], p + "." + a.key() + "[" + std::to_string(c) + "]");
        n.onWrite[a.key()] = a.value();
      }
    } else if (k == "latencyMs") {
      n.latencyMs = number(v, p);
    } else if (k == "latency") {
      if (!v.is_object()) scenarioError(p, "expected {attribute, action or \"@multiple\": milliseconds}");
      for (auto a = v.begin(); a != v.end(); ++a)
        n.callLatencyMs[a.key()] = number(a.value(), p + "." + a.key());
    } else if (k == "multipleStatus") {
      n.multipleStatus = status(v, p);
    } else if (k == "maxSelLen") {
      if (!v.is_number_integer()) scenarioError(p, "expected an integer");
      n.maxSelLen = v.get<int64_t>();
    } else if (k == "clampsRanges") {
      if (!v.is_boolean()) scenarioError(p, "expected true or false");
      n.clampsRanges = v.get<bool>();
    } else if (k == "pressStatus") {
      n.pressStatus = status(v, p);
    } else if (k == "children" || k == "windows" || k == "menu" || k == "menuBar") {
      if (!v.is_array()) scenarioError(p, "expected an array of elements");
      ChildList list;
      list.owner = index;
      list.list = &v;
      // The list gets a path piece of its own under the element, and its entries later hang "[0]",
      // "[1]" and so on from it.
      list.where = piece(where, p);
      if (k == "windows") list.defaultRole = "AXWindow";
      if (k == "menu") {
        list.defaultRole = "AXMenuItem";
        list.container = "AXMenu";
      }
      if (k == "menuBar") {
        list.defaultRole = "AXMenuBarItem";
        list.container = "AXMenuBar";
      }
      lists.push_back(std::move(list));
    } else if (parent == -1 && (k == "pid" || k == "name" || k == "bundleId" || k == "policy" ||
                                k == "active" || k == "focus" || k == "focusedWindow" ||
                                k == "mainWindow")) {
      // application keys, read by loadApp
    } else {
      // Application keys such as "pid" or "focus" also end up here when they appear on a nested
      // element, because they are passed over for the root alone (parent -1).
      scenarioError(p, "unknown element key \"" + k + "\"");
    }
  }
  // An application's root is made without a default role, so it is not covered here; load() gives
  // it AXApplication after the second pass.
  if (!hasRole && defaultRole) gPending->push_back({index, "AXRole", defaultRole, where, ""});
  // Real menu items and menu bar items always answer AXEnabled.
  if (!hasEnabled && defaultRole &&
      (std::string(defaultRole) == "AXMenuItem" || std::string(defaultRole) == "AXMenuBarItem"))
    gPending->push_back({index, "AXEnabled", true, where, ""});
  if (!hasSettable) {
    // Text fields let the value, the selection and the selected text be set,
    // as real editable fields do.
    std::string role = j.contains("role") && j["role"].is_string() ? j["role"].get<std::string>()
                       : defaultRole                               ? defaultRole
                                                                   : "";
    if (kTextRoles.count(role))
      d.nodes[static_cast<size_t>(index)].settable = {"AXValue", "AXSelectedText",
                                                      "AXSelectedTextRange", "AXFocused"};
  }
  // The element's keys are done, so error paths are absolute again.
  gBase = -1;
  return index;
}

// Adds `child` to its parent and queues its lists, the first on top, so that
// its whole subtree is built before its next sibling (element indices, and so
// the default "#<index>" ids, follow the scenario's order).
void attach(Desktop& d, int parent, int child, std::vector<ChildList>& lists,
            std::vector<ChildList>& stack) {
  d.nodes[static_cast<size_t>(parent)].children.push_back(child);
  // Pushed in reverse because the stack is worked from its end: with lists A and B, B goes in
  // first and A lies on top, so A's whole subtree is built before B is started.
  for (auto it = lists.rbegin(); it != lists.rend(); ++it) stack.push_back(std::move(*it));
  // The caller reuses this vector for the next element. The entries left in it have been moved
  // from and must not be queued again.
  lists.clear();
}

// Builds an application's element tree with an explicit stack. Large trees
// need no large JSON: {"repeat": n, "element": e} stands for n copies of e
// side by side; {"nest": n, "element": e} for n copies of e each inside the
// one before, e's own children in the innermost.
int buildTree(Desktop& d, pid_t pid, const json& app, int where) {
  std::vector<ChildList> lists, stack;
  // The root is the one element built with parent -1, which is how newNode knows to accept the
  // application keys.
  int root = newNode(d, pid, -1, app, where, nullptr, lists);
  for (auto it = lists.rbegin(); it != lists.rend(); ++it) stack.push_back(std::move(*it));
  lists.clear();
  while (!stack.empty()) {
    ChildList& c = stack.back();
    // A parent below 0 marks a list whose turn has just come. The container is made now and not
    // when the list was queued, so that its index comes after the elements of the lists before it.
    if (c.parent < 0) {
      c.parent = c.owner;
      if (c.container) {
        // The container's JSON holds nothing but a role, so newNode has no lists to add here; the
        // empty vector just satisfies its signature.
        std::vector<ChildList> none;
        int box = newNode(d, pid, c.owner, json{{"role", c.container}}, c.where, nullptr, none);
        d.nodes[static_cast<size_t>(c.owner)].children.push_back(box);
        c.parent = box;
      }
    }
    if (c.generated && c.left > 0) {
      // The next copy of a repeat or nest entry.
      bool last = --c.left == 0;
      const json& e = c.nest && !last ? c.shell : (*c.generated)["element"];
      // Taken before a nest replaces generatedParent with the new copy; attach() below still needs
      // the parent this copy belongs to.
      int parent = c.generatedParent;
      int copy = newNode(d, pid, parent, e, c.generatedWhere, c.defaultRole, lists);
      if (c.nest) c.generatedParent = copy;
      // Must come before attach(), which pushes onto the stack and may leave `c` dangling.
      // Clearing it lets the list go on with its next entry.
      if (last) c.generated = nullptr;
      attach(d, parent, copy, lists, stack);  // `c` may move from here on
      continue;
    }
    // Popping destroys the list `c` refers to, so the loop starts over at once with whatever lies
    // below.
    if (c.next >= c.list->size()) {
      stack.pop_back();
      continue;
    }
    // Advanced before anything is built, since attach() may move `c`, and so that the next turn
    // does not read the same entry again.
    size_t i = c.next++;
    const json& item = (*c.list)[i];
    int at = piece(c.where, "[" + std::to_string(i) + "]");
    if (item.is_object() && (item.contains("repeat") || item.contains("nest"))) {
      gBase = at;
      c.nest = item.contains("nest");
      const char* countKey = c.nest ? "nest" : "repeat";
      // With exactly two keys, one of them "element", an entry holding both "repeat" and "nest" is
      // refused as well.
      if (item.size() != 2 || !item.contains("element"))
        scenarioError("", std::string("expected {\"") + countKey + "\": n, \"element\": {...}}");
      if (!item[countKey].is_number_integer() || item[countKey].get<int64_t>() < 0 ||
          item[countKey].get<int64_t>() > 10000000)
        scenarioError(std::string(".") + countKey, "expected a count from 0 to 10000000");
      gBase = -1;
      c.generated = &item;
      c.count = c.left = item[countKey].get<int64_t>();
      c.generatedParent = c.parent;
      // The copies share this one piece, so a large count does not add a piece for each of them.
      // Errors in any copy therefore point at the same "element".
      c.generatedWhere = piece(at, ".element");
      if (c.nest) {
        c.shell = item["element"];  // the outer copies, without the children
        // erase() with a key throws on JSON that is not an object, so a wrong type is left alone
        // here and reported by newNode with its path.
        if (c.shell.is_object()) c.shell.erase("children");
      }
      if (c.left == 0) c.generated = nullptr;
      continue;
    }
    // Copied out of `c` because attach() may move the list.
    int parent = c.parent;
    int child = newNode(d, pid, parent, item, at, c.defaultRole, lists);
    attach(d, parent, child, lists, stack);
  }
  return root;
}

void loadApp(Desktop& d, const json& j, const std::string& path, bool listed) {
  if (!j.is_object()) scenarioError(path, "expected an application object");
  App app;
  app.listed = listed;
  // Checked before the tree is built, because each node is given the application's pid as it is
  // made.
  if (!j.contains("pid") || !j["pid"].is_number_integer())
    scenarioError(path + ".pid", "every application needs an integer pid");
  app.pid = j["pid"].get<pid_t>();
  if (j.contains("name") && !j["name"].is_null()) app.name = text(j["name"], path + ".name");
  if (j.contains("bundleId") && !j["bundleId"].is_null())
    app.bundleId = text(j["bundleId"], path + ".bundleId");
  if (j.contains("policy")) {
    if (!j["policy"].is_number_integer()) scenarioError(path + ".policy", "expected 0, 1 or 2");
    app.policy = j["policy"].get<int>();
  }
  // newNode reads the same key from the same object as the root element's own latency, which is
  // why the root's value is reset after the tree is built.
  if (j.contains("latencyMs")) app.latencyMs = number(j["latencyMs"], path + ".latencyMs");
  app.root = buildTree(d, app.pid, j, piece(-1, path));
  Node& root = d.nodes[static_cast<size_t>(app.root)];
  root.latencyMs.reset();  // the application's latency is for every element
  // load() pairs d.apps[i] with sources[i], so each loaded application must be appended exactly
  // once and in order.
  d.apps.push_back(app);
}

// Runs after the trees are built, since these keys name elements. A null focus means none (-1). A
// window given as a string is short for {"ref": id}; other forms go to parseAttr, so a window can
// also answer with a status. Absent keys leave the fields untouched.
void finishApp(App& app, const json& j, const std::string& path) {
  if (j.contains("focus")) {
    if (j["focus"].is_null())
      app.focus = -1;
    else
      app.focus = nodeById(text(j["focus"], path + ".focus"), path + ".focus");
  }
  if (j.contains("focusedWindow"))
    app.focusedWindow = parseAttr(j["focusedWindow"].is_string() ? json{{"ref", j["focusedWindow"]}}
                                                                 : j["focusedWindow"],
                                  path + ".focusedWindow");
  if (j.contains("mainWindow"))
    app.mainWindow = parseAttr(j["mainWindow"].is_string() ? json{{"ref", j["mainWindow"]}}
                                                           : j["mainWindow"],
                               path + ".mainWindow");
}

void load(Desktop& d) {
  const char* file = std::getenv("DESKHAND_SCENARIO");
  std::string textIn;
  if (file && *file) {
    // Set before the file is opened, so that the message about an unreadable file names it.
    d.source = file;
    std::ifstream in(file, std::ios::binary);
    if (!in) scenarioError("$", "cannot read the scenario file");
    std::stringstream ss;
    ss << in.rdbuf();
    textIn = ss.str();
  } else {
    d.source = "<sample desktop>";
    textIn = kSampleDesktopJson;
  }
  try {
    d.scenario = json::parse(textIn);
  } catch (const json::parse_error& e) {
    scenarioError("$", std::string("not valid JSON: ") + e.what());
  }
  // {"base": "sample", ...}: the built-in sample desktop with these top-level
  // keys replaced (another app in front, say), so demos and tests need no copy.
  if (d.scenario.is_object() && d.scenario.contains("base")) {
    if (d.scenario["base"] != "sample") scenarioError("$.base", "the only base is \"sample\"");
    // Replacement is by whole top-level key, with no deeper merge: {"base": "sample", "apps":
    // [...]} drops all of the sample's applications but keeps, for example, its screen settings if
    // it has any.
    json merged = json::parse(kSampleDesktopJson);
    for (auto it = d.scenario.begin(); it != d.scenario.end(); ++it)
      if (it.key() != "base") merged[it.key()] = it.value();
    d.scenario = std::move(merged);
  }
  // Bound after the merge has moved the final JSON into place. From here d.scenario must not be
  // changed or reassigned, because `sources` and the child lists hold pointers into it.
  const json& s = d.scenario;
  if (!s.is_object()) scenarioError("$", "the scenario must be an object");
  static const std::set<std::string> known = {
      "trusted", "apps", "processes", "defaultTimeoutSeconds", "frontmost", "changes", "screen", "elementAtPosition", "elementAtPoints", "startMs",
      "startupMs", "realSleep", "events", "input", "comment", "description", "capture"};
  // An unknown key is an error, so a typo is not silently ignored. Some accepted keys, such as
  // "events", "input" and "capture", are not read by this function.
  for (auto it = s.begin(); it != s.end(); ++it)
    if (!known.count(it.key())) scenarioError("$." + it.key(), "unknown scenario key");
  if (s.contains("trusted")) {
    if (!s["trusted"].is_boolean()) scenarioError("$.trusted", "expected true or false");
    d.trusted = s["trusted"].get<bool>();
  }
  if (s.contains("realSleep")) {
    if (!s["realSleep"].is_boolean()) scenarioError("$.realSleep", "expected true or false");
    d.realSleep = s["realSleep"].get<bool>();
  }
  std::vector<Pending> pending;
  gPending = &pending;
  // Running applications, then processes that have elements but are not
  // running applications (the workspace does not list them).
  std::vector<std::pair<const json*, std::string>> sources;
  for (const char* key : {"apps", "processes"}) {
    if (!s.contains(key)) continue;
    std::string p = std::string("$.") + key;
    if (!s[key].is_array()) scenarioError(p, "expected an array of applications");
    for (size_t i = 0; i < s[key].size(); ++i) {
      sources.emplace_back(&s[key][i], p + "[" + std::to_string(i) + "]");
      loadApp(d, s[key][i], sources.back().second, std::string(key) == "apps");
    }
  }
  // The second pass. Both application lists have been built in full, so a value may refer to an
  // element defined later or in another application.
  for (auto& p : pending) {
    Node& n = d.nodes[static_cast<size_t>(p.node)];
    gBase = p.base;
    Attr a = parseAttr(p.value, p.path);
    if (p.parameter) {
      // Kept as the journal writes a parameter, which is how calls are matched.
      json key = valueToJson(parseValue(*p.parameter, p.path.substr(0, p.path.size() - 3) + "[0]"));
      // Needed on this branch too, since the `continue` skips the reset below.
      gBase = -1;
      n.paramAnswers[p.attr].emplace_back(std::move(key), a);
      continue;
    }
    gBase = -1;
    if (p.param)
      n.params[p.attr] = a;
    else
      n.attrs[p.attr] = a;
  }
  gPending = nullptr;
  for (size_t i = 0; i < d.apps.size(); ++i) {
    App& app = d.apps[i];
    // The application element answers its role and its name unless the
    // scenario gives these attributes itself.
    Node& root = d.nodes[static_cast<size_t>(app.root)];
    // This has to follow the second pass: an AXRole or AXTitle given as an object is not in attrs
    // before that, and would look absent here.
    if (!root.attrs.count("AXRole")) root.attrs["AXRole"] = Attr{kAXErrorSuccess, CFStringCreate("AXApplication")};
    if (!root.attrs.count("AXTitle") && app.name)
      root.attrs["AXTitle"] = Attr{kAXErrorSuccess, CFStringCreate(*app.name)};
    finishApp(app, *sources[i].first, sources[i].second);
  }
  // The frontmost application: explicit, else the first active one.
  if (s.contains("frontmost")) {
    // An explicit null means that nothing is in front. Unlike leaving the key out, it also stops
    // the loop below from picking an active application.
    if (s["frontmost"].is_null()) {
      d.frontmost.reset();
    } else {
      if (!s["frontmost"].is_number_integer()) scenarioError("$.frontmost", "expected a pid or null");
      d.frontmost = s["frontmost"].get<pid_t>();
      // The frontmost application is always one the workspace lists.
      if (!runningApp(*d.frontmost)) scenarioError("$.frontmost", "no running application has this pid");
    }
  }
  // Without "frontmost", if pids 10 and 20 both say "active": true, both stay active and 10,
  // listed first, becomes frontmost. An application that does not say is active only if it is
  // already the frontmost one.
  for (size_t i = 0; i < d.apps.size(); ++i) {
    const json& a = *sources[i].first;
    App& app = d.apps[i];
    if (!app.listed) {
      if (a.contains("active")) scenarioError(sources[i].second + ".active", "only running applications can be active");
      continue;
    }
    if (a.contains("active")) {
      if (!a["active"].is_boolean()) scenarioError(sources[i].second + ".active", "expected true or false");
      app.active = a["active"].get<bool>();
    } else {
      app.active = d.frontmost && *d.frontmost == app.pid;
    }
    if (!s.contains("frontmost") && app.active && !d.frontmost) d.frontmost = app.pid;
  }
  if (s.contains("screen")) {
    if (!s["screen"].is_null()) {
      const json& sc = s["screen"];
      if (!sc.is_object() || !sc.contains("frame")) scenarioError("$.screen", "expected {\"frame\": [x,y,w,h], \"scale\": n} or null");
      for (auto it = sc.begin(); it != sc.end(); ++it)
        if (it.key() != "frame" && it.key() != "scale")
          scenarioError("$.screen." + it.key(), "unknown screen key (frame, scale)");
      auto f = numbers(sc["frame"], 4, "$.screen.frame");
      NSScreen screen;
      screen.frame = {{f[0], f[1]}, {f[2], f[3]}};
      // A screen given without a scale gets 1.0, while leaving out "screen" altogether gives the
      // default screen with a scale of 2.0. A null screen leaves d.screen as the desktop was
      // created.
      screen.backingScaleFactor = sc.contains("scale") ? number(sc["scale"], "$.screen.scale") : 1.0;
      d.screen = screen;
    }
  } else {
    d.screen = NSScreen{{{0, 0}, {1440, 900}}, 2.0};
  }
  if (s.contains("defaultTimeoutSeconds")) {
    d.defaultTimeoutSeconds = number(s["defaultTimeoutSeconds"], "$.defaultTimeoutSeconds");
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
    if (!(d.defaultTimeoutSeconds > 0))
      scenarioError("$.defaultTimeoutSeconds", "expected a number of seconds above 0");
  }
  if (s.contains("elementAtPosition"))
    d.elementAtPosition = parseAttr(s["elementAtPosition"], "$.elementAtPosition");
  if (s.contains("elementAtPoints")) {
    const json& list = s["elementAtPoints"];
    if (!list.is_array()) scenarioError("$.elementAtPoints", "expected an array of {\"point\": [x, y], \"answer\": ...}");
    for (size_t i = 0; i < list.size(); ++i) {
      std::string p = "$.elementAtPoints[" + std::to_string(i) + "]";
      const json& e = list[i];
      if (!e.is_object() || e.size() != 2 || !e.contains("point") || !e.contains("answer"))
        scenarioError(p, "expected {\"point\": [x, y], \"answer\": ...}");
      auto xy = numbers(e["point"], 2, p + ".point");
      d.elementAtPoints.emplace_back(CGPoint{xy[0], xy[1]}, parseAttr(e["answer"], p + ".answer"));
    }
  }
  if (s.contains("changes")) {
    if (!s["changes"].is_array()) scenarioError("$.changes", "expected an array of changes");
    for (size_t i = 0; i < s["changes"].size(); ++i) {
      const json& c = s["changes"][i];
      std::string p = "$.changes[" + std::to_string(i) + "]";
      if (!c.is_object() || !c.contains("atMs")) scenarioError(p, "every change needs \"atMs\"");
      checkChange(c, p);
      // Milliseconds become nanoseconds: an atMs of 1500 is stored as 1500000000. The path is kept
      // because some errors, such as an unknown id, can only be found when the change is applied.
      d.changes.push_back({static_cast<uint64_t>(number(c["atMs"], p + ".atMs") * 1e6), c, p});
    }
    // advanceNs() stops at the first change that is still ahead, so the list must be in time
    // order. The stable sort keeps changes with equal times in scenario order.
    std::stable_sort(d.changes.begin(), d.changes.end(),
                     [](const Change& a, const Change& b) { return a.atNs < b.atNs; });
  }
  if (const char* j = std::getenv("DESKHAND_JOURNAL")) d.journalPath = j;
  if (s.contains("startMs")) d.nowNs = static_cast<uint64_t>(number(s["startMs"], "$.startMs") * 1e6);
  if (s.contains("startupMs"))
    d.startupNs = static_cast<uint64_t>(number(s["startupMs"], "$.startupMs") * 1e6);
}

}  // namespace

Desktop& desktop() {
  if (!gDesktop) {
    // Assigned before load() runs, because loading reaches desktop() again through runningApp()
    // and appByPid(); with the pointer still null, that would start a second load.
    gDesktop = new Desktop();  // lives for the whole process
    load(*gDesktop);
    advanceNs(0);  // changes at or before the start apply at once
  }
  return *gDesktop;
}

// Does not return, and callers rely on that. An empty relative path stands for the element itself.
// _Exit runs no destructors or exit handlers and need not flush streams, hence the explicit flush.
void scenarioError(const std::string& path, const std::string& problem) {
  std::string source = gDesktop ? gDesktop->source : "<scenario>";
  std::string full = gBase >= 0 ? spell(gBase) + path : path;  // relative to the element being read
  std::fprintf(stderr, "deskhand sim: scenario %s: %s: %s\n", source.c_str(), full.c_str(),
               problem.c_str());
  std::fflush(stderr);
  std::_Exit(125);
}

// During loading this is meaningful only once all trees are built, since an id defined later would
// be reported as unknown.
int nodeById(const std::string& id, const std::string& path) {
  Desktop& d = *gDesktop;
  auto it = d.byId.find(id);
  if (it == d.byId.end()) scenarioError(path, "no element has the id \"" + id + "\"");
  return it->second;
}

// The pointer goes into d.apps and holds only while that list does not grow. An application that
// has quit is still found, because quitting sets a flag and leaves the entry; so are those from
// "processes".
App* appByPid(pid_t pid) {
  for (App& a : desktop().apps)  // may be the first call of a run
    if (a.pid == pid) return &a;
  return nullptr;
}

App* runningApp(pid_t pid) {
  App* a = appByPid(pid);
  return a && a->listed ? a : nullptr;
}

namespace {

// The element reader handed to the scenario parsers. An application is named by pid and is not
// looked up here, while an id that no element has ends the run.
CFTypeRef readElement(const scenario::ElementName& name, const std::string& path) {
  if (name.app) return CFElementCreate(AXUIElementCreateApplication(name.pid));
  return CFElementCreate(elementFor(nodeById(name.id, path)));
}

// Names an element for writing: a node by its id, an element without a node (index below 0) by its
// pid as an application, and the system-wide element by a fixed word.
scenario::ElementName elementName(const CFValue& v) {
  if (v.element->systemWide) return {"systemWide"};
  if (v.element->node < 0) return {"", true, v.element->pid};
  return {gDesktop->nodes[static_cast<size_t>(v.element->node)].id};
}

}  // namespace

CFTypeRef parseValue(const json& j, const std::string& path) {
  try {
    return scenario::readValue(j, path, readElement);
  } catch (const scenario::BadValue& e) {
    scenarioError(e.path, e.problem);
  }
}

// Reads an answer, which carries a status next to its value, where parseValue reads a bare value.
// Element references are resolved at once, so the ids must already be known.
Attr parseAttr(const json& j, const std::string& path) {
  try {
    scenario::Answer a = scenario::readAnswer(j, path, readElement);
    return Attr{a.status, a.value};
  } catch (const scenario::BadValue& e) {
    scenarioError(e.path, e.problem);
  }
}

json valueToJson(const CFTypeRef& v) { return scenario::writeValue(v, scenario::Writer{elementName, nullptr}); }

bool journaling() { return !desktop().journalPath.empty(); }

void journal(json entry) {
  Desktop& d = desktop();
  if (d.journalPath.empty()) return;
  // Virtual time in milliseconds, so 1500000 ns is written as 1.5.
  entry["t"] = static_cast<double>(d.nowNs) / 1e6;
  // By default, dump() throws on text that is not valid UTF-8; the replace handler writes
  // substitute characters instead, so odd strings in an entry do not stop the run.
  std::string line = entry.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  // Opened in append mode and closed again for each entry, so no line sits in a buffer of this
  // process when it ends. Failing to open or write is ignored and does not disturb the simulation.
  int fd = ::open(d.journalPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  ssize_t n = ::write(fd, line.data(), line.size());
  (void)n;
  ::close(fd);
}

void advanceNs(uint64_t ns) {
  Desktop& d = desktop();
  d.nowNs += ns;
  // The clock is moved first, so due changes run at the new time, not at their own. With changes
  // at 10 and 30 ms, advancing from 0 by 20 applies the first, and 10 more applies the second, as
  // a time equal to now counts as due.
  while (d.nextChange < d.changes.size() && d.changes[d.nextChange].atNs <= d.nowNs) {
    const Change& c = d.changes[d.nextChange++];
    // Works on a copy without "atMs", because applyChange treats keys its subject does not know as
    // errors; the stored change stays whole.
    json body = c.spec;
    body.erase("atMs");
    applyChange(body, c.path);
  }
}

namespace {

// The keys a change may hold besides "atMs", by subject.
const std::set<std::string> kFrontmostChangeKeys = {"frontmost"};
const std::set<std::string> kAppChangeKeys = {"app", "active", "latencyMs", "focus", "quit", "name"};
const std::set<std::string> kElementChangeKeys = {"element", "remove", "latencyMs", "set"};

// An attribute key of "set": the element keys that name attributes.
bool settableKey(const std::string& k) {
  // Element keys that do not name an attribute, such as "children" or "settable", are refused, so
  // "set" cannot reshape the tree.
  return kShorthands.count(k) || k == "selection" || k == "frame" || k == "url" || k.rfind("AX", 0) == 0;
}

// One attribute of a "set" change, in the notation of element definitions.
void setAttribute(Node& node, const std::string& key, const json& v, const std::string& path) {
  if (key == "frame") {
    auto f = numbers(v, 4, path);
    CGPoint pt{f[0], f[1]};
    CGSize sz{f[2], f[3]};
    node.attrs["AXPosition"] = Attr{kAXErrorSuccess, AXValueCreate(kAXValueCGPointType, &pt)};
    node.attrs["AXSize"] = Attr{kAXErrorSuccess, AXValueCreate(kAXValueCGSizeType, &sz)};
    return;
  }
  std::string attr = key;
  json value = v;
  if (kShorthands.count(key)) attr = kShorthands.at(key);
  if (key == "selection") {
    // Checks the two numbers before the range is wrapped; the result itself is not used.
    numbers(v, 2, path);
    attr = "AXSelectedTextRange";
    value = json{{"range", v}};
  }
  if (key == "url") {
    attr = "AXURL";
    if (v.is_string()) value = json{{"url", v}};
  }
  node.attrs[attr] = parseAttr(value, path);
  // A stored selected text describes the old value or range, so it is dropped when either of them
  // changes.
  if (attr == "AXValue" || attr == "AXSelectedTextRange") node.attrs.erase("AXSelectedText");
}

}  // namespace

// Checks shape and key names but resolves no pid or id, so it can run while elements are still
// being read. Called when a change is loaded and again when it is applied.
void checkChange(const json& spec, const std::string& path) {
  if (!spec.is_object()) scenarioError(path, "expected a change object");
  // Each contains() counts as 0 or 1, so the sum is the number of subjects named; none and more
  // than one are both refused.
  int subjects = spec.contains("frontmost") + spec.contains("app") + spec.contains("element");
  if (subjects != 1)
    scenarioError(path, "a change names exactly one of \"frontmost\", \"app\" or \"element\"");
  const std::set<std::string>& keys = spec.contains("frontmost") ? kFrontmostChangeKeys
                                      : spec.contains("app")     ? kAppChangeKeys
                                                                 : kElementChangeKeys;
  for (auto it = spec.begin(); it != spec.end(); ++it) {
    const std::string& k = it.key();
    std::string p = path + "." + k;
    if (k == "atMs") continue;
    if (!keys.count(k)) {
      std::string known;
      for (const auto& name : keys) known += (known.empty() ? "" : ", ") + name;
      scenarioError(p, "unknown key \"" + k + "\" in this change (it takes atMs, " + known + ")");
    }
    if ((k == "active" || k == "remove" || k == "quit") && !it.value().is_boolean())
      scenarioError(p, "expected true or false");
    // Removing and quitting work in one direction, so false is refused instead of being taken as a
    // request to do nothing.
    if ((k == "remove" || k == "quit") && !it.value().get<bool>())
      scenarioError(p, "only true: there is no undoing it");
    if (k == "set") {
      if (!it.value().is_object()) scenarioError(p, "expected {attribute: value}");
      for (auto a = it.value().begin(); a != it.value().end(); ++a)
        if (!settableKey(a.key()))
          scenarioError(p + "." + a.key(),
                        "unknown attribute key \"" + a.key() +
                            "\" (a shorthand such as value or title, selection, frame, url, or an AX name)");
    }
  }
}

void applyChange(const json& spec, const std::string& path) {
  checkChange(spec, path);
  Desktop& d = *gDesktop;
  if (spec.contains("frontmost")) {
    const json& f = spec["frontmost"];
    if (f.is_null()) {
      // Clearing the front takes "active" from the application that was there and leaves the flags
      // of the others as they are.
      if (d.frontmost)
        if (App* a = appByPid(*d.frontmost)) a->active = false;
      d.frontmost.reset();
    } else {
      if (!f.is_number_integer() || !runningApp(f.get<pid_t>()))
        scenarioError(path + ".frontmost", "expected the pid of a running application, or null");
      // Naming a new front recomputes the flag for every application, so any other one that was
      // active loses it.
      for (App& a : d.apps) a.active = a.pid == f.get<pid_t>();
      d.frontmost = f.get<pid_t>();
    }
    return;
  }
  if (spec.contains("app")) {
    // Unlike "frontmost", this also accepts entries from "processes", whose latency, focus or name
    // may change although the workspace does not list them.
    if (!spec["app"].is_number_integer() || !appByPid(spec["app"].get<pid_t>()))
      scenarioError(path + ".app", "expected the pid of an application");
    App& a = *appByPid(spec["app"].get<pid_t>());
    for (auto it = spec.begin(); it != spec.end(); ++it) {
      const std::string& k = it.key();
      std::string p = path + "." + k;
      if (k == "app") continue;
      if (k == "active") {
        // An unlisted process stays inactive whatever the change says. The flag alone does not
        // move d.frontmost; that takes a "frontmost" change.
        a.active = a.listed && it.value().get<bool>();
      } else if (k == "latencyMs") {
        a.latencyMs = number(it.value(), p);
      } else if (k == "focus") {
        a.focus = it.value().is_null() ? -1 : nodeById(text(it.value(), p), p);
      } else if (k == "quit") {
        a.quit = true;
        a.active = false;
        // Nothing takes the place of a front application that quits: the front stays empty until a
        // later change names another.
        if (d.frontmost && *d.frontmost == a.pid) d.frontmost.reset();
      } else if (k == "name") {
        a.name = it.value().is_null() ? std::nullopt : std::optional<std::string>(text(it.value(), p));
      } else {
        scenarioError(p, "unknown application change");
      }
    }
    return;
  }
  if (spec.contains("element")) {
    int n = nodeById(text(spec["element"], path + ".element"), path + ".element");
    Node& node = d.nodes[static_cast<size_t>(n)];
    for (auto it = spec.begin(); it != spec.end(); ++it) {
      const std::string& k = it.key();
      std::string p = path + "." + k;
      if (k == "element") continue;
      if (k == "remove") {
        // Only a flag is set. Node indices serve as references throughout, in children lists and
        // byId among others, so erasing the entry would shift the later ones; the parent's list
        // still holds this index.
        node.removed = true;
      } else if (k == "latencyMs") {
        node.latencyMs = number(it.value(), p);
      } else if (k == "set") {
        for (auto a = it.value().begin(); a != it.value().end(); ++a) setAttribute(node, a.key(), a.value(), p + "." + a.key());
      } else {
        scenarioError(p, "unknown element change");
      }
    }
    return;
  }
  scenarioError(path, "a change names \"frontmost\", \"app\" or \"element\"");
}

}  // namespace sim
