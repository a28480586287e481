// The read side of the accessibility API over AT-SPI2: attributes, several
// attributes in one call, the parameterized bounds of a text range and the
// element at a point.
//
// Round trips are what a walk costs (about half a millisecond each), so:
// roles never change and are asked once per process; children come in one
// Collection call instead of one call per child; a multiple-attribute read
// shares its state set, name and key binding between the attributes; the
// focused element is one Collection match under the active window.
#include <dbus/dbus.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <unordered_map>

#include "linux.h"
#include "text_write.h"

using Kind = AXElementImpl::Kind;

// libatspi's own constructor of an object from its bus name and path (exported,
// not in its headers): the objects the bulk fetch names are made without a call.
extern "C" AtspiAccessible* _atspi_ref_accessible(const char* app, const char* path);

namespace {

struct Attr {
  AXError status = kAXErrorSuccess;
  CFTypeRef value;
};

Attr fail(AXError s) { return Attr{s, nullptr}; }
Attr ok(CFTypeRef v) { return Attr{kAXErrorSuccess, std::move(v)}; }
Attr noValue() { return fail(kAXErrorNoValue); }
Attr unsupported() { return fail(kAXErrorAttributeUnsupported); }

CFTypeRef urlValue(std::string s) {
  auto v = std::make_shared<CFValue>();
  v->kind = CFKind::url;
  v->string = std::move(s);
  return v;
}

std::string takeString(gchar* s) {
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

// The library reports some failures as a missing answer without an error
// (interface checks, Collection calls, state sets). A failure that took the
// whole call timeout is the application not answering; a quick one is what
// `quick` says (no such interface, or an object gone).
bool slowSince(uint64_t t0) {
  return static_cast<double>(monotonicNanos() - t0) / 1e9 >= 0.9 * lnx::callTimeout();
}

// One of the element's interfaces, or the status of its absence.
template <class T>
AXError iface(AtspiAccessible* acc, T* (*get)(AtspiAccessible*), T** out) {
  uint64_t t0 = monotonicNanos();
  *out = get(acc);
  if (*out) return kAXErrorSuccess;
  return slowSince(t0) ? kAXErrorCannotComplete : kAXErrorAttributeUnsupported;
}

// ---- what never changes during a run

std::unordered_map<AtspiAccessible*, AtspiRole>& roleMemo() {
  static auto* m = new std::unordered_map<AtspiAccessible*, AtspiRole>();
  return *m;
}

// What never changes about an application's objects, and how they hang
// together, fetched once in one call (org.a11y.atspi.Cache GetItems) instead
// of one call per object.
struct BulkItem {
  std::string bus;
  AtspiRole role = ATSPI_ROLE_INVALID;
  int32_t index = -1, childCount = -1;
  bool visible = false;
};

struct Bulk {
  bool fetched = false;
  AXError status = kAXErrorSuccess;
  std::unordered_map<std::string, BulkItem> items;                                // by object path
  std::unordered_map<std::string, std::vector<std::pair<int32_t, std::string>>> kids;  // by parent path
};

// The next field of a struct as text (string or object path), or "".
std::string nextText(DBusMessageIter& it) {
  const char* v = nullptr;
  int t = dbus_message_iter_get_arg_type(&it);
  if (t == DBUS_TYPE_STRING || t == DBUS_TYPE_OBJECT_PATH) dbus_message_iter_get_basic(&it, &v);
  dbus_message_iter_next(&it);
  return v ? v : "";
}

int32_t nextInt(DBusMessageIter& it) {
  dbus_int32_t v = -1;
  int t = dbus_message_iter_get_arg_type(&it);
  if (t == DBUS_TYPE_INT32 || t == DBUS_TYPE_UINT32) dbus_message_iter_get_basic(&it, &v);
  dbus_message_iter_next(&it);
  return v;
}

// An object reference (so): its bus name and path.
std::pair<std::string, std::string> nextRef(DBusMessageIter& it) {
  std::pair<std::string, std::string> out;
  if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRUCT) {
    DBusMessageIter ref;
    dbus_message_iter_recurse(&it, &ref);
    out.first = nextText(ref);
    out.second = nextText(ref);
  }
  dbus_message_iter_next(&it);
  return out;
}

void fetchBulk(AtspiApplication* app, Bulk& b) {
  DBusMessage* call = dbus_message_new_method_call(app->bus_name, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache",
                                                   "GetItems");
  if (!call) return;
  DBusError err;
  dbus_error_init(&err);
  uint64_t t0 = monotonicNanos();
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(
      app->bus, call, static_cast<int>(lnx::callTimeout() * 1000), &err);
  dbus_message_unref(call);
  if (!reply) {
    // A toolkit without the cache interface just answers with an error; one
    // that does not answer at all is hung.
    if (slowSince(t0)) b.status = kAXErrorCannotComplete;
    dbus_error_free(&err);
    return;
  }
  DBusMessageIter it, items;
  if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
    dbus_message_iter_recurse(&it, &items);
    while (dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRUCT) {
      // ((so) object, (so) app, (so) parent, i index, i children, as interfaces,
      //  s name, u role, s description, au states)
      DBusMessageIter item;
      dbus_message_iter_recurse(&items, &item);
      auto [bus, path] = nextRef(item);
      nextRef(item);
      std::string parent = nextRef(item).second;
      BulkItem x;
      x.bus = bus;
      x.index = nextInt(item);
      x.childCount = nextInt(item);
      dbus_message_iter_next(&item);  // interfaces
      dbus_message_iter_next(&item);  // name: it changes, and is asked each time
      x.role = static_cast<AtspiRole>(nextInt(item));
      dbus_message_iter_next(&item);  // description
      if (dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_ARRAY) {
        DBusMessageIter words;
        dbus_message_iter_recurse(&item, &words);
        dbus_uint32_t low = 0;
        if (dbus_message_iter_get_arg_type(&words) == DBUS_TYPE_UINT32) dbus_message_iter_get_basic(&words, &low);
        x.visible = (low >> ATSPI_STATE_VISIBLE) & 1u;
      }
      if (!path.empty()) {
        if (!parent.empty()) b.kids[parent].emplace_back(x.index, path);
        b.items[path] = std::move(x);
      }
      dbus_message_iter_next(&items);
    }
  }
  dbus_message_unref(reply);
}

// The bulk of the application an accessible belongs to, fetched on first use.
Bulk* bulkOf(AtspiAccessible* acc, AXError* status) {
  *status = kAXErrorSuccess;
  AtspiObject* obj = ATSPI_OBJECT(acc);
  if (!obj->app || !obj->app->bus || !obj->app->bus_name || !obj->path) return nullptr;
  static auto* bulks = new std::map<std::string, Bulk>();
  Bulk& b = (*bulks)[obj->app->bus_name];
  if (!b.fetched) {
    b.fetched = true;
    fetchBulk(obj->app, b);
  }
  *status = b.status;
  return &b;
}

AXError roleOf(AtspiAccessible* acc, AtspiRole* out) {
  auto& memo = roleMemo();
  if (auto it = memo.find(acc); it != memo.end()) {
    *out = it->second;
    return kAXErrorSuccess;
  }
  AXError bs;
  if (Bulk* b = bulkOf(acc, &bs)) {
    if (bs) return bs;
    if (auto it = b->items.find(ATSPI_OBJECT(acc)->path); it != b->items.end()) {
      g_object_ref(acc);
      memo[acc] = it->second.role;
      *out = it->second.role;
      return kAXErrorSuccess;
    }
  }
  GError* err = nullptr;
  AtspiRole r = atspi_accessible_get_role(acc, &err);
  if (err) return lnx::statusOf(err);
  g_object_ref(acc);  // the memo keeps the object, so its address stays its own
  memo[acc] = r;
  *out = r;
  return kAXErrorSuccess;
}

// Children that are VISIBLE: toolkits keep what is never shown in the tree
// (Firefox's dozens of closed pop-ups ahead of the page, GTK's closed
// popovers), which the native side does not list.
AtspiMatchRule* visibleRule() {
  static AtspiMatchRule* rule = [] {
    GArray* st = g_array_new(false, false, sizeof(AtspiStateType));
    AtspiStateType visible = ATSPI_STATE_VISIBLE;
    g_array_append_val(st, visible);
    AtspiStateSet* set = atspi_state_set_new(st);
    g_array_free(st, true);
    AtspiMatchRule* r = atspi_match_rule_new(set, ATSPI_Collection_MATCH_ALL, nullptr,
                                             ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL,
                                             nullptr, ATSPI_Collection_MATCH_ALL, false);
    g_object_unref(set);
    return r;
  }();
  return rule;
}

// The first `count` (0: all) descendants of `acc` matching `rule`, in tree order.
AXError matches(AtspiAccessible* acc, AtspiMatchRule* rule, int count, bool traverse,
                std::vector<AtspiAccessible*>* out) {
  // Called without asking for the object's interfaces first (a round trip
  // per object): a toolkit without Collection answers with an error, which
  // the library reports as no answer, quickly.
  GError* err = nullptr;
  uint64_t t0 = monotonicNanos();
  GArray* found = atspi_collection_get_matches(ATSPI_COLLECTION(acc), rule, ATSPI_Collection_SORT_ORDER_CANONICAL,
                                               count, traverse, &err);
  if (err) return lnx::statusOf(err);
  if (!found) return slowSince(t0) ? kAXErrorCannotComplete : kAXErrorAttributeUnsupported;
  for (guint i = 0; i < found->len; ++i) out->push_back(g_array_index(found, AtspiAccessible*, i));
  g_array_free(found, true);
  return kAXErrorSuccess;
}

void unrefAll(std::vector<AtspiAccessible*>& v) {
  for (AtspiAccessible* a : v)
    if (a) g_object_unref(a);
  v.clear();
}

bool stateOf(AtspiAccessible* acc, AtspiStateType s);

// The visible children of an accessible: one Collection call when the
// toolkit has the interface, else one call per child and its state.
AXError childrenOf(AtspiAccessible* acc, std::vector<AtspiAccessible*>* out) {
  // From the bulk, when it holds every child of this object in order.
  AXError bs;
  Bulk* b = bulkOf(acc, &bs);
  if (bs) return bs;
  if (b) {
    auto self = b->items.find(ATSPI_OBJECT(acc)->path);
    auto kids = b->kids.find(ATSPI_OBJECT(acc)->path);
    if (self != b->items.end() && kids != b->kids.end() && self->second.childCount >= 0 &&
        kids->second.size() == static_cast<size_t>(self->second.childCount)) {
      std::vector<std::pair<int32_t, std::string>> sorted = kids->second;
      std::sort(sorted.begin(), sorted.end());
      bool complete = true;
      for (size_t i = 0; i < sorted.size(); ++i) complete = complete && sorted[i].first == static_cast<int32_t>(i);
      if (complete) {
        for (const auto& [index, path] : sorted) {
          const BulkItem& k = b->items.at(path);
          if (k.visible) out->push_back(_atspi_ref_accessible(k.bus.c_str(), path.c_str()));
        }
        return kAXErrorSuccess;
      }
    }
  }
  AXError s = matches(acc, visibleRule(), 0, false, out);
  if (s != kAXErrorAttributeUnsupported) return s;
  GError* err = nullptr;
  gint n = atspi_accessible_get_child_count(acc, &err);
  if (err) return lnx::statusOf(err);
  for (gint i = 0; i < n; ++i) {
    AtspiAccessible* c = atspi_accessible_get_child_at_index(acc, i, &err);
    if (err) {
      unrefAll(*out);
      return lnx::statusOf(err);
    }
    if (c && stateOf(c, ATSPI_STATE_VISIBLE))
      out->push_back(c);
    else if (c)
      g_object_unref(c);
  }
  return kAXErrorSuccess;
}

AtspiRole memoOrInvalid(AtspiAccessible* acc) {
  AtspiRole r = ATSPI_ROLE_INVALID;
  if (roleOf(acc, &r)) return ATSPI_ROLE_INVALID;
  return r;
}

// Descendants of `acc` (itself excluded) with one of `roles` and all of
// `states`; the first `count` of them (0: all).
AXError find(AtspiAccessible* acc, std::vector<AtspiRole> roles, std::vector<AtspiStateType> states,
             int count, std::vector<AtspiAccessible*>* out, bool traverse = true) {
  GArray* st = g_array_new(false, false, sizeof(AtspiStateType));
  for (AtspiStateType s : states) g_array_append_val(st, s);
  AtspiStateSet* set = atspi_state_set_new(st);
  g_array_free(st, true);
  GArray* rl = g_array_new(false, false, sizeof(AtspiRole));
  for (AtspiRole r : roles) g_array_append_val(rl, r);
  AtspiMatchRule* rule =
      atspi_match_rule_new(set, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, rl,
                           roles.empty() ? ATSPI_Collection_MATCH_ALL : ATSPI_Collection_MATCH_ANY, nullptr,
                           ATSPI_Collection_MATCH_ALL, false);
  g_array_free(rl, true);
  g_object_unref(set);
  AXError s = matches(acc, rule, count, traverse, out);
  g_object_unref(rule);
  return s;
}

// ---- one element's reads, sharing what they fetch

struct Reader {
  const AXUIElementRef& el;
  AtspiAccessible* acc = nullptr;
  AXError accStatus = kAXErrorSuccess;
  AtspiStateSet* states = nullptr;
  AXError statesStatus = kAXErrorSuccess;
  bool statesRead = false;
  std::optional<std::string> name;
  std::optional<std::string> binding;
  std::optional<AtspiRole> parentRole;
  std::optional<std::string> text;  // the whole text, as AT-SPI2 gives it

  explicit Reader(const AXUIElementRef& e) : el(e) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() {
    if (states) g_object_unref(states);
  }

  AXError role(AtspiRole* r) { return roleOf(acc, r); }

  bool has(AtspiStateType s) {
    if (!statesRead) {
      statesRead = true;
      uint64_t t0 = monotonicNanos();
      states = atspi_accessible_get_state_set(acc);
      // A failed call gives no set; a gone object the DEFUNCT state.
      if (!states)
        statesStatus = slowSince(t0) ? kAXErrorCannotComplete : kAXErrorInvalidUIElement;
      else if (atspi_state_set_contains(states, ATSPI_STATE_DEFUNCT))
        statesStatus = kAXErrorInvalidUIElement;
    }
    return states && atspi_state_set_contains(states, s);
  }

  AXError nameOf(std::string* out) {
    if (!name) {
      GError* err = nullptr;
      gchar* n = atspi_accessible_get_name(acc, &err);
      if (err) return lnx::statusOf(err);
      name = takeString(n);
    }
    *out = *name;
    return kAXErrorSuccess;
  }

  AXError parentRoleOf(AtspiRole* out) {
    if (!parentRole) {
      GError* err = nullptr;
      AtspiAccessible* p = atspi_accessible_get_parent(acc, &err);
      if (err) return lnx::statusOf(err);
      parentRole = p ? memoOrInvalid(p) : ATSPI_ROLE_INVALID;
      if (p) g_object_unref(p);
    }
    *out = *parentRole;
    return kAXErrorSuccess;
  }

  AXError keyBinding(std::string* out) {
    if (!binding) {
      AtspiAction* action = nullptr;
      AXError s = iface(acc, atspi_accessible_get_action_iface, &action);
      if (s == kAXErrorCannotComplete) return s;
      binding = std::string();
      if (action) {
        GError* err = nullptr;
        gint n = atspi_action_get_n_actions(action, &err);
        if (!err && n > 0) *binding = takeString(atspi_action_get_key_binding(action, 0, &err));
        g_object_unref(action);
        if (err) {
          binding.reset();
          return lnx::statusOf(err);
        }
      }
    }
    *out = *binding;
    return kAXErrorSuccess;
  }

  AXError textOf(std::string* out) {
    if (!text) {
      AtspiText* t = nullptr;
      if (AXError is = iface(acc, atspi_accessible_get_text_iface, &t)) return is;
      GError* err = nullptr;
      gchar* s = atspi_text_get_text(t, 0, -1, &err);
      g_object_unref(t);
      if (err) return lnx::statusOf(err);
      text = takeString(s);
    }
    *out = *text;
    return kAXErrorSuccess;
  }

  AXError native(lnx::RoleInfo* out) {
    AtspiRole r;
    if (AXError s = role(&r)) return s;
    AtspiRole parent = ATSPI_ROLE_INVALID;
    if (r == ATSPI_ROLE_MENU || r == ATSPI_ROLE_SEPARATOR)
      if (AXError s = parentRoleOf(&parent)) return s;
    std::string xmlRoles;
    if (r == ATSPI_ROLE_LANDMARK) {
      GError* err = nullptr;
      GHashTable* attrs = atspi_accessible_get_attributes(acc, &err);
      if (err) return lnx::statusOf(err);
      if (attrs) {
        if (auto* v = static_cast<const char*>(g_hash_table_lookup(attrs, "xml-roles"))) xmlRoles = v;
        g_hash_table_unref(attrs);
      }
    }
    bool editable = false, multi = false;
    if (r == ATSPI_ROLE_COMBO_BOX || lnx::isTextRole(r)) {
      editable = has(ATSPI_STATE_EDITABLE);
      multi = has(ATSPI_STATE_MULTI_LINE);
      if (statesStatus) return statesStatus;
    }
    *out = lnx::nativeRole(r, parent, xmlRoles, editable, multi);
    return kAXErrorSuccess;
  }
};

AXUIElementRef wrapNode(const AXUIElementRef& from, AtspiAccessible* acc) {
  return lnx::wrap(acc, from->pid, Kind::node);
}

// Resolves the accessible an element reads from, or the status a real call gives.
AXError target(const AXUIElementRef& e, AtspiAccessible** out) {
  if (!e) return kAXErrorIllegalArgument;
  if (!lnx::connected()) return kAXErrorAPIDisabled;
  if (e->kind == Kind::systemWide) return kAXErrorSuccess;
  if (e->kind == Kind::application && !e->acc) {
    e->acc = lnx::applicationOf(e->pid);
    if (!e->acc) return kAXErrorCannotComplete;  // no such process answers
  }
  *out = e->acc;
  return kAXErrorSuccess;
}

CFTypeRef elements(const AXUIElementRef& from, const std::vector<AtspiAccessible*>& accs) {
  std::vector<CFTypeRef> out;
  for (AtspiAccessible* a : accs) out.push_back(CFElementCreate(wrapNode(from, a)));
  return CFArrayCreate(std::move(out));
}

// The application's windows, in the order the toolkit lists them.
AXError windowsOf(AtspiAccessible* app, std::vector<AtspiAccessible*>* out) {
  std::vector<AtspiAccessible*> kids;
  if (AXError s = childrenOf(app, &kids)) return s;
  for (AtspiAccessible* k : kids) {
    if (lnx::isWindowRole(memoOrInvalid(k)))
      out->push_back(k);
    else
      g_object_unref(k);
  }
  return kAXErrorSuccess;
}

bool stateOf(AtspiAccessible* acc, AtspiStateType s) {
  AtspiStateSet* set = atspi_accessible_get_state_set(acc);
  bool has = set && atspi_state_set_contains(set, s);
  if (set) g_object_unref(set);
  return has;
}

const std::vector<AtspiRole> kWindowRoles = {ATSPI_ROLE_FRAME, ATSPI_ROLE_WINDOW, ATSPI_ROLE_DIALOG,
                                             ATSPI_ROLE_ALERT, ATSPI_ROLE_FILE_CHOOSER};

// The active window of an application (the one the window manager focused),
// else, for the main window, the first one showing: one Collection call each.
AXError activeWindow(AtspiAccessible* app, bool orShowing, AtspiAccessible** out) {
  *out = nullptr;
  std::vector<AtspiAccessible*> found;
  AXError s = find(app, kWindowRoles, {ATSPI_STATE_ACTIVE}, 1, &found, false);
  if (s == kAXErrorSuccess && found.empty() && orShowing)
    s = find(app, kWindowRoles, {ATSPI_STATE_SHOWING}, 1, &found, false);
  if (s == kAXErrorAttributeUnsupported) {
    // A toolkit without Collection: the windows one by one.
    std::vector<AtspiAccessible*> wins;
    if (AXError ws = windowsOf(app, &wins)) return ws;
    for (AtspiAccessible* w : wins)
      if (!*out && stateOf(w, ATSPI_STATE_ACTIVE)) *out = static_cast<AtspiAccessible*>(g_object_ref(w));
    if (!*out && orShowing)
      for (AtspiAccessible* w : wins)
        if (!*out && stateOf(w, ATSPI_STATE_SHOWING)) *out = static_cast<AtspiAccessible*>(g_object_ref(w));
    unrefAll(wins);
    return kAXErrorSuccess;
  }
  if (s) return s;
  if (!found.empty()) {
    *out = found[0];
    found.erase(found.begin());
    unrefAll(found);
  }
  return kAXErrorSuccess;
}

AXError menuBarOf(AtspiAccessible* app, AtspiAccessible** out) {
  *out = nullptr;
  AtspiAccessible* win = nullptr;
  if (AXError s = activeWindow(app, true, &win)) return s;
  if (!win) return kAXErrorSuccess;
  std::vector<AtspiAccessible*> found;
  AXError s = find(win, {ATSPI_ROLE_MENU_BAR}, {}, 1, &found);
  g_object_unref(win);
  if (s) return s;
  if (!found.empty()) *out = found[0];
  return kAXErrorSuccess;
}

// The focused element: one Collection match under the active window, not a walk.
AXError focusedUnder(AtspiAccessible* app, AtspiAccessible** out) {
  *out = nullptr;
  AtspiAccessible* win = nullptr;
  if (AXError s = activeWindow(app, false, &win)) return s;
  if (!win) return kAXErrorSuccess;
  std::vector<AtspiAccessible*> found;
  AXError s = find(win, {}, {ATSPI_STATE_FOCUSED}, 1, &found);
  g_object_unref(win);
  if (s) return s;
  if (!found.empty()) *out = found[0];
  return kAXErrorSuccess;
}

// The URL of a web document, from its Document attributes.
std::optional<std::string> documentUrl(AtspiAccessible* acc, AXError* status) {
  AtspiDocument* doc = nullptr;
  if ((*status = iface(acc, atspi_accessible_get_document_iface, &doc))) return std::nullopt;
  GError* err = nullptr;
  gchar* v = atspi_document_get_document_attribute_value(doc, const_cast<gchar*>("DocURL"), &err);
  g_object_unref(doc);
  if (err) {
    *status = lnx::statusOf(err);
    return std::nullopt;
  }
  std::string url = takeString(v);
  *status = url.empty() ? kAXErrorNoValue : kAXErrorSuccess;
  if (url.empty()) return std::nullopt;
  return url;
}

// Text with each embedded object (U+FFFC) replaced by that object's own
// text, as the native side shows a paragraph with a link in it.
std::string expandEmbedded(AtspiAccessible* acc, const std::string& text, int depth) {
  if (text.find("\xEF\xBF\xBC") == std::string::npos || depth > 8) return text;
  std::vector<AtspiAccessible*> kids;
  if (childrenOf(acc, &kids)) return text;
  std::string out;
  size_t next = 0, from = 0;
  for (size_t at; (at = text.find("\xEF\xBF\xBC", from)) != std::string::npos; from = at + 3) {
    out.append(text, from, at - from);
    if (next < kids.size()) {
      AtspiText* t = atspi_accessible_get_text_iface(kids[next]);
      if (t) {
        GError* err = nullptr;
        std::string inner = takeString(atspi_text_get_text(t, 0, -1, &err));
        g_object_unref(t);
        if (err) g_error_free(err);
        else out += expandEmbedded(kids[next], inner, depth + 1);
      }
      ++next;
    }
  }
  out.append(text, from, std::string::npos);
  unrefAll(kids);
  return out;
}

AXError rangeOf(Reader& r, int64_t* start, int64_t* end) {
  AtspiText* t = nullptr;
  if (AXError s = iface(r.acc, atspi_accessible_get_text_iface, &t)) return s;
  GError* err = nullptr;
  gint n = atspi_text_get_n_selections(t, &err);
  if (!err && n > 0) {
    AtspiRange* range = atspi_text_get_selection(t, 0, &err);
    if (range) {
      *start = std::min(range->start_offset, range->end_offset);
      *end = std::max(range->start_offset, range->end_offset);
      g_free(range);
    }
  } else if (!err) {
    *start = *end = atspi_text_get_caret_offset(t, &err);
  }
  g_object_unref(t);
  return lnx::statusOf(err);
}

// ---- attributes by kind of element

Attr applicationAttr(const AXUIElementRef& el, AtspiAccessible* app, const std::string& name) {
  if (name == "AXRole") return ok(CFStringCreate("AXApplication"));
  if (name == "AXTitle") {
    GError* err = nullptr;
    std::string n = takeString(atspi_accessible_get_name(app, &err));
    if (err) return fail(lnx::statusOf(err));
    return n.empty() ? noValue() : ok(CFStringCreate(n));
  }
  if (name == "AXParent") return noValue();
  if (name == "AXWindows" || name == "AXChildren") {
    std::vector<AtspiAccessible*> wins;
    if (AXError s = windowsOf(app, &wins)) return fail(s);
    std::vector<CFTypeRef> out;
    if (name == "AXChildren") {
      AtspiAccessible* bar = nullptr;
      if (!menuBarOf(app, &bar) && bar) {
        out.push_back(CFElementCreate(wrapNode(el, bar)));
        g_object_unref(bar);
      }
    }
    for (AtspiAccessible* w : wins) out.push_back(CFElementCreate(wrapNode(el, w)));
    unrefAll(wins);
    return ok(CFArrayCreate(std::move(out)));
  }
  if (name == "AXFocusedWindow" || name == "AXMainWindow") {
    AtspiAccessible* w = nullptr;
    if (AXError s = activeWindow(app, name == "AXMainWindow", &w)) return fail(s);
    if (!w) return noValue();
    Attr a = ok(CFElementCreate(wrapNode(el, w)));
    g_object_unref(w);
    return a;
  }
  if (name == "AXMenuBar") {
    AtspiAccessible* bar = nullptr;
    if (AXError s = menuBarOf(app, &bar)) return fail(s);
    if (!bar) return noValue();
    Attr a = ok(CFElementCreate(wrapNode(el, bar)));
    g_object_unref(bar);
    return a;
  }
  if (name == "AXFocusedUIElement") {
    AtspiAccessible* f = nullptr;
    if (AXError s = focusedUnder(app, &f)) return fail(s);
    if (!f) return noValue();
    Attr a = ok(CFElementCreate(wrapNode(el, f)));
    g_object_unref(f);
    return a;
  }
  if (name == "AXEnabled") return ok(CFBooleanCreate(true));
  if (name == "AXFocused") return ok(CFBooleanCreate(lnx::activeWindowPid() == el->pid));
  return unsupported();
}

Attr systemWideAttr(const std::string& name) {
  if (name == "AXFocusedApplication" || name == "AXFocusedUIElement") {
    auto pid = lnx::activeWindowPid();
    if (!pid) return noValue();
    AXUIElementRef app = AXUIElementCreateApplication(*pid);
    if (name == "AXFocusedApplication") return ok(CFElementCreate(app));
    CFTypeRef v;
    AXError s = AXUIElementCopyAttributeValue(app, name, &v);
    return Attr{s, v};
  }
  if (name == "AXRole") return ok(CFStringCreate("AXSystemWide"));
  return unsupported();
}

Attr menuAttr(const AXUIElementRef& el, const std::string& name) {
  if (name == "AXRole") return ok(CFStringCreate("AXMenu"));
  if (name == "AXParent") return ok(CFElementCreate(wrapNode(el, el->acc)));
  if (name == "AXEnabled") return ok(CFBooleanCreate(true));
  if (name == "AXChildren") {
    std::vector<AtspiAccessible*> kids;
    if (AXError s = childrenOf(el->acc, &kids)) return fail(s);
    Attr a = ok(elements(el, kids));
    unrefAll(kids);
    return a;
  }
  if (name == "AXTitle" || name == "AXPosition" || name == "AXSize") return noValue();
  return unsupported();
}

Attr systemMenuAttr(const AXUIElementRef& el, const std::string& name) {
  // Linux menu bars have no system menu; this empty one keeps the
  // application's own menus at the positions the native side gives them.
  if (name == "AXRole") return ok(CFStringCreate("AXMenuBarItem"));
  if (name == "AXTitle") return ok(CFStringCreate(""));
  if (name == "AXParent") return ok(CFElementCreate(wrapNode(el, el->acc)));
  if (name == "AXEnabled") return ok(CFBooleanCreate(true));
  if (name == "AXChildren") return ok(CFArrayCreate({}));
  return unsupported();
}

// Position and size come from one extents call; a read of the other right
// after it (as every caller makes them) takes the same answer.
struct RecentExtents {
  AtspiAccessible* acc = nullptr;
  uint64_t atNs = 0;
  AtspiRect box{};
};
constexpr uint64_t kExtentsReuseNs = 20'000'000;

Attr rect(Reader& r, bool position) {
  static RecentExtents recent;
  AtspiRect box;
  if (recent.acc == r.acc && monotonicNanos() - recent.atNs < kExtentsReuseNs) {
    box = recent.box;
    g_object_unref(recent.acc);
    recent.acc = nullptr;  // once
  } else {
    GError* err = nullptr;
    AtspiRect* e = atspi_component_get_extents(ATSPI_COMPONENT(r.acc), ATSPI_COORD_TYPE_SCREEN, &err);
    if (err) return fail(lnx::statusOf(err));
    if (!e) return noValue();
    box = *e;
    g_free(e);
    if (recent.acc) g_object_unref(recent.acc);
    recent = RecentExtents{static_cast<AtspiAccessible*>(g_object_ref(r.acc)), monotonicNanos(), box};
  }
  // GTK places what is not on screen (items of a closed menu) at INT_MIN.
  if (box.x == INT_MIN || box.y == INT_MIN) return noValue();
  if (position) {
    CGPoint p{static_cast<double>(box.x), static_cast<double>(box.y)};
    return ok(AXValueCreate(kAXValueCGPointType, &p));
  }
  CGSize s{static_cast<double>(box.width), static_cast<double>(box.height)};
  return ok(AXValueCreate(kAXValueCGSizeType, &s));
}

Attr nodeAttr(Reader& r, const std::string& name) {
  AtspiAccessible* acc = r.acc;
  const AXUIElementRef& el = r.el;
  AtspiRole role;
  if (AXError s = r.role(&role)) return fail(s);

  if (name == "AXRole" || name == "AXSubrole") {
    lnx::RoleInfo info;
    if (AXError s = r.native(&info)) return fail(s);
    if (name == "AXRole") return ok(CFStringCreate(info.role));
    return info.subrole ? ok(CFStringCreate(info.subrole)) : noValue();
  }
  if (name == "AXTitle") {
    if (role == ATSPI_ROLE_SEPARATOR) return ok(CFStringCreate(""));
    std::string n;
    if (AXError s = r.nameOf(&n)) return fail(s);
    return n.empty() ? noValue() : ok(CFStringCreate(n));
  }
  if (name == "AXDescription") {
    GError* err = nullptr;
    std::string d = takeString(atspi_accessible_get_description(acc, &err));
    if (err) return fail(lnx::statusOf(err));
    return d.empty() ? noValue() : ok(CFStringCreate(d));
  }
  if (name == "AXIdentifier") {
    GError* err = nullptr;
    std::string id = takeString(atspi_accessible_get_accessible_id(acc, &err));
    if (err) return fail(lnx::statusOf(err));
    return id.empty() ? noValue() : ok(CFStringCreate(id));
  }
  if (name == "AXPlaceholderValue") {
    GError* err = nullptr;
    GHashTable* attrs = atspi_accessible_get_attributes(acc, &err);
    if (err) return fail(lnx::statusOf(err));
    Attr a = noValue();
    if (attrs) {
      if (auto* v = static_cast<const char*>(g_hash_table_lookup(attrs, "placeholder-text")))
        a = ok(CFStringCreate(v));
      g_hash_table_unref(attrs);
    }
    return a;
  }
  if (name == "AXValue") {
    if (lnx::isTextRole(role) || role == ATSPI_ROLE_COMBO_BOX || lnx::isStaticTextRole(role)) {
      std::string t;
      AXError s = r.textOf(&t);
      if (s == kAXErrorAttributeUnsupported && lnx::isStaticTextRole(role)) {
        std::string n;
        if (AXError ns = r.nameOf(&n)) return fail(ns);
        return ok(CFStringCreate(n));
      }
      if (s) return fail(s);
      if (lnx::isStaticTextRole(role)) t = expandEmbedded(acc, t, 0);
      return ok(CFStringCreate(lnx::visibleText(t)));
    }
    if (role == ATSPI_ROLE_SLIDER || role == ATSPI_ROLE_SPIN_BUTTON || role == ATSPI_ROLE_PROGRESS_BAR ||
        role == ATSPI_ROLE_SCROLL_BAR) {
      AtspiValue* v = nullptr;
      if (AXError s = iface(acc, atspi_accessible_get_value_iface, &v)) return fail(s);
      GError* err = nullptr;
      double d = atspi_value_get_current_value(v, &err);
      g_object_unref(v);
      if (err) return fail(lnx::statusOf(err));
      return ok(CFNumberCreate(d));
    }
    if (role == ATSPI_ROLE_CHECK_BOX || role == ATSPI_ROLE_TOGGLE_BUTTON || role == ATSPI_ROLE_RADIO_BUTTON) {
      bool checked = r.has(ATSPI_STATE_CHECKED);
      if (r.statesStatus) return fail(r.statesStatus);
      return ok(CFNumberCreateInt(checked ? 1 : 0));
    }
    return unsupported();
  }
  if (name == "AXPosition") return rect(r, true);
  if (name == "AXSize") return rect(r, false);
  if (name == "AXEnabled" || name == "AXFocused") {
    bool v = r.has(name == "AXEnabled" ? ATSPI_STATE_SENSITIVE : ATSPI_STATE_FOCUSED);
    if (r.statesStatus) return fail(r.statesStatus);
    return ok(CFBooleanCreate(v));
  }
  if (name == "AXChildren") {
    std::vector<AtspiAccessible*> kids;
    if (role == ATSPI_ROLE_MENU) {
      // The items of a menu sit under a menu element of their own (a
      // pop-up button's menu is that menu already).
      AtspiRole parent = ATSPI_ROLE_INVALID;
      if (AXError s = r.parentRoleOf(&parent)) return fail(s);
      if (parent != ATSPI_ROLE_COMBO_BOX)
        return ok(CFArrayCreate({CFElementCreate(lnx::wrap(acc, el->pid, Kind::menu))}));
    }
    if (AXError s = childrenOf(acc, &kids)) return fail(s);
    std::vector<CFTypeRef> out;
    if (role == ATSPI_ROLE_MENU_BAR) out.push_back(CFElementCreate(lnx::wrap(acc, el->pid, Kind::systemMenu)));
    for (AtspiAccessible* k : kids) {
      // The menu bar is the application's (AXMenuBar), not a part of its window.
      if (role != ATSPI_ROLE_MENU_BAR && memoOrInvalid(k) == ATSPI_ROLE_MENU_BAR) continue;
      out.push_back(CFElementCreate(wrapNode(el, k)));
    }
    unrefAll(kids);
    return ok(CFArrayCreate(std::move(out)));
  }
  if (name == "AXParent" || name == "AXWindow" || name == "AXTopLevelUIElement") {
    GError* err = nullptr;
    AtspiAccessible* p = atspi_accessible_get_parent(acc, &err);
    if (err) return fail(lnx::statusOf(err));
    bool wantWindow = name != "AXParent";
    while (p) {
      AtspiRole pr = memoOrInvalid(p);
      if (pr == ATSPI_ROLE_APPLICATION) {
        g_object_unref(p);
        if (wantWindow) return noValue();
        return ok(CFElementCreate(AXUIElementCreateApplication(el->pid)));
      }
      if (!wantWindow || lnx::isWindowRole(pr)) {
        Kind k = Kind::node;
        if (!wantWindow && pr == ATSPI_ROLE_MENU) {
          // An item's parent is the menu element that holds it, unless the
          // menu is a pop-up button's.
          GError* perr = nullptr;
          AtspiAccessible* gp = atspi_accessible_get_parent(p, &perr);
          if (perr) g_error_free(perr);
          if (!gp || memoOrInvalid(gp) != ATSPI_ROLE_COMBO_BOX) k = Kind::menu;
          if (gp) g_object_unref(gp);
        }
        Attr a = ok(CFElementCreate(lnx::wrap(p, el->pid, k)));
        g_object_unref(p);
        return a;
      }
      AtspiAccessible* up = atspi_accessible_get_parent(p, &err);
      g_object_unref(p);
      if (err) return fail(lnx::statusOf(err));
      p = up;
    }
    return noValue();
  }
  if (name == "AXSelectedTextRange" || name == "AXSelectedText" || name == "AXNumberOfCharacters") {
    std::string t;
    if (AXError s = r.textOf(&t)) return fail(s);
    if (name == "AXNumberOfCharacters")
      return ok(CFNumberCreateInt(lnx::utf16OfOffset(t, INT64_MAX)));
    int64_t start = 0, end = 0;
    if (AXError s = rangeOf(r, &start, &end)) return fail(s);
    // A write that follows replaces exactly this selection of this text.
    lnx::textwrite::remember(acc, {t, {start, end}});
    CFRange range{lnx::utf16OfOffset(t, start), 0};
    range.length = lnx::utf16OfOffset(t, end) - range.location;
    if (name == "AXSelectedTextRange") return ok(AXValueCreate(kAXValueCFRangeType, &range));
    // The selected characters, cut from the text already read.
    std::string visible = lnx::visibleText(t);
    std::string sub;
    int64_t units = 0;
    for (size_t i = 0; i < visible.size();) {
      unsigned char c = static_cast<unsigned char>(visible[i]);
      size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
      if (units >= range.location && units < range.location + range.length) sub.append(visible, i, len);
      units += len == 4 ? 2 : 1;
      i += len;
    }
    return ok(CFStringCreate(sub));
  }
  if (name == "AXMenuItemMarkChar") {
    if (role != ATSPI_ROLE_CHECK_MENU_ITEM && role != ATSPI_ROLE_RADIO_MENU_ITEM && role != ATSPI_ROLE_MENU_ITEM)
      return unsupported();
    bool checked = r.has(ATSPI_STATE_CHECKED);
    if (r.statesStatus) return fail(r.statesStatus);
    return checked ? ok(CFStringCreate(lnx::kCheckMark)) : noValue();
  }
  if (name == "AXMenuItemCmdChar" || name == "AXMenuItemCmdModifiers" || name == "AXMenuItemCmdVirtualKey" ||
      name == "AXMenuItemCmdGlyph") {
    if (role != ATSPI_ROLE_MENU_ITEM && role != ATSPI_ROLE_CHECK_MENU_ITEM && role != ATSPI_ROLE_RADIO_MENU_ITEM &&
        role != ATSPI_ROLE_MENU)
      return unsupported();
    std::string binding;
    if (AXError s = r.keyBinding(&binding)) return fail(s);
    auto sc = lnx::shortcutFromKeyBinding(binding);
    if (!sc) return noValue();
    if (name == "AXMenuItemCmdChar") return ok(CFStringCreate(sc->cmdChar));
    if (name == "AXMenuItemCmdModifiers") return ok(CFNumberCreateInt(sc->modifiers));
    auto v = name == "AXMenuItemCmdVirtualKey" ? sc->virtualKey : sc->glyph;
    return v ? ok(CFNumberCreateInt(*v)) : noValue();
  }
  if (name == "AXDocument" || name == "AXURL") {
    AXError s = kAXErrorSuccess;
    if (role == ATSPI_ROLE_DOCUMENT_WEB) {
      auto url = documentUrl(acc, &s);
      if (!url) return fail(s);
      return ok(name == "AXURL" ? urlValue(*url) : CFStringCreate(*url));
    }
    if (name == "AXDocument" && lnx::isWindowRole(role)) {
      // The page the window shows: its showing web document.
      std::vector<AtspiAccessible*> docs;
      if (AXError fs = find(acc, {ATSPI_ROLE_DOCUMENT_WEB}, {ATSPI_STATE_SHOWING}, 1, &docs)) return fail(fs);
      if (docs.empty()) return noValue();
      auto url = documentUrl(docs[0], &s);
      unrefAll(docs);
      return url ? ok(CFStringCreate(*url)) : fail(s);
    }
    if (name == "AXURL" && role == ATSPI_ROLE_LINK) {
      AtspiHyperlink* link = atspi_accessible_get_hyperlink(acc);
      if (!link) return noValue();
      GError* err = nullptr;
      std::string uri = takeString(atspi_hyperlink_get_uri(link, 0, &err));
      g_object_unref(link);
      if (err) return fail(lnx::statusOf(err));
      return uri.empty() ? noValue() : ok(urlValue(uri));
    }
    return unsupported();
  }
  return unsupported();
}

Attr readOne(Reader& r, const std::string& name) {
  const AXUIElementRef& el = r.el;
  switch (el->kind) {
    case Kind::systemWide: return systemWideAttr(name);
    case Kind::application: return applicationAttr(el, r.acc, name);
    case Kind::menu: return menuAttr(el, name);
    case Kind::systemMenu: return systemMenuAttr(el, name);
    case Kind::node: break;
  }
  Attr a = nodeAttr(r, name);
  if (r.statesStatus && a.status == kAXErrorSuccess) return fail(r.statesStatus);
  return a;
}

CFTypeRef errorValue(AXError e) {
  auto v = std::make_shared<CFValue>();
  v->kind = CFKind::error;
  v->error = e;
  return v;
}

}  // namespace

AXError AXUIElementCopyAttributeValue(const AXUIElementRef& element, const std::string& attribute,
                                      CFTypeRef* value) {
  if (value) value->reset();
  AtspiAccessible* acc = nullptr;
  if (AXError s = target(element, &acc)) return s;
  Reader r(element);
  r.acc = acc;
  Attr a = readOne(r, attribute);
  if (value) *value = a.value;
  return a.status;
}

AXError AXUIElementCopyMultipleAttributeValues(const AXUIElementRef& element,
                                               const std::vector<std::string>& attributes,
                                               uint32_t /*options*/, CFTypeRef* values) {
  if (values) values->reset();
  AtspiAccessible* acc = nullptr;
  if (AXError s = target(element, &acc)) return s;
  Reader r(element);
  r.acc = acc;
  std::vector<CFTypeRef> out;
  for (const auto& name : attributes) {
    Attr a = readOne(r, name);
    // An element that is gone fails the whole call, as one native call would.
    if (a.status == kAXErrorInvalidUIElement || a.status == kAXErrorCannotComplete) return a.status;
    out.push_back(a.status == 0 && a.value ? a.value : errorValue(a.status ? a.status : kAXErrorNoValue));
  }
  if (values) *values = CFArrayCreate(std::move(out));
  return kAXErrorSuccess;
}

AXError AXUIElementCopyParameterizedAttributeValue(const AXUIElementRef& element,
                                                   const std::string& attribute,
                                                   const CFTypeRef& parameter, CFTypeRef* value) {
  if (value) value->reset();
  AtspiAccessible* acc = nullptr;
  if (AXError s = target(element, &acc)) return s;
  if (attribute != "AXBoundsForRange" || element->kind != Kind::node)
    return kAXErrorParameterizedAttributeUnsupported;
  CFRange range;
  if (!AXValueGetValue(parameter, kAXValueCFRangeType, &range)) return kAXErrorIllegalArgument;
  Reader r(element);
  r.acc = acc;
  std::string t;
  if (AXError s = r.textOf(&t)) return s == kAXErrorAttributeUnsupported ? kAXErrorParameterizedAttributeUnsupported : s;
  int64_t from = lnx::offsetOfUtf16(t, std::max<int64_t>(range.location, 0));
  int64_t to = lnx::offsetOfUtf16(t, std::max<int64_t>(range.location, 0) + std::max<int64_t>(range.length, 0));
  AtspiText* text = atspi_accessible_get_text_iface(acc);
  GError* err = nullptr;
  AtspiRect* box = atspi_text_get_range_extents(text, static_cast<gint>(from), static_cast<gint>(to),
                                                ATSPI_COORD_TYPE_SCREEN, &err);
  g_object_unref(text);
  if (err) return lnx::statusOf(err);
  if (!box) return kAXErrorNoValue;
  CGRect rect{{static_cast<double>(box->x), static_cast<double>(box->y)},
              {static_cast<double>(box->width), static_cast<double>(box->height)}};
  g_free(box);
  if (value) *value = AXValueCreate(kAXValueCGRectType, &rect);
  return kAXErrorSuccess;
}

AXError AXUIElementCopyElementAtPosition(const AXUIElementRef& application, float x, float y,
                                         AXUIElementRef* element) {
  if (element) element->reset();
  if (!application) return kAXErrorIllegalArgument;
  if (!lnx::connected()) return kAXErrorAPIDisabled;
  // The system-wide element asks the frontmost application; an application
  // element asks itself.
  pid_t pid = application->pid;
  if (application->kind == Kind::systemWide) {
    auto front = lnx::activeWindowPid();
    if (!front) return kAXErrorNoValue;
    pid = *front;
  }
  AtspiAccessible* app = lnx::applicationOf(pid);
  if (!app) return kAXErrorCannotComplete;
  AtspiAccessible* win = nullptr;
  AXError s = activeWindow(app, true, &win);
  g_object_unref(app);
  if (s) return s;
  if (!win) return kAXErrorNoValue;
  // Down to the deepest element under the point.
  AtspiAccessible* hit = nullptr;
  AtspiAccessible* cur = win;
  for (int depth = 0; depth < 64 && cur; ++depth) {
    AtspiComponent* c = atspi_accessible_get_component_iface(cur);
    if (!c) break;
    GError* err = nullptr;
    if (depth == 0 && !atspi_component_contains(c, static_cast<gint>(x), static_cast<gint>(y),
                                                ATSPI_COORD_TYPE_SCREEN, &err)) {
      g_object_unref(c);
      if (err) s = lnx::statusOf(err);
      break;
    }
    if (hit) g_object_unref(hit);
    hit = static_cast<AtspiAccessible*>(g_object_ref(cur));
    AtspiAccessible* next = atspi_component_get_accessible_at_point(c, static_cast<gint>(x), static_cast<gint>(y),
                                                                    ATSPI_COORD_TYPE_SCREEN, &err);
    g_object_unref(c);
    if (err) {
      s = lnx::statusOf(err);
      break;
    }
    if (cur != win) g_object_unref(cur);
    cur = next == cur ? nullptr : next;
    if (next == hit && next) {
      g_object_unref(next);
      cur = nullptr;
    }
  }
  if (cur && cur != win) g_object_unref(cur);
  g_object_unref(win);
  if (!hit) return s ? s : kAXErrorNoValue;
  if (element) *element = lnx::wrap(hit, pid);
  g_object_unref(hit);
  return kAXErrorSuccess;
}
