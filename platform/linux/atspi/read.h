// The read side's own parts, shared by its files: an attribute's answer,
// the reads of one element that share what they fetch, and the helpers each
// file has for the others (tree, menus, text contents, searches, windows).
// Internal to the read side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "atspi/app_snapshot.h"
#include "atspi/calls.h"
#include "atspi/core.h"
#include "atspi/roles.h"
#include "atspi/text.h"
#include "atspi/text_write.h"
#include "atspi/toolkit.h"
#include "atspi/translate.h"
#include "atspi/tree.h"
#include "window_places.h"

// The read side's files (atspi_tree, atspi_search, atspi_menus,
// atspi_contents, atspi_windows, atspi_read) call each other's helpers
// unqualified.
namespace lnx::read {}
namespace lnx::tree {
using namespace lnx::read;
}

namespace lnx::read {

using namespace lnx::tree;
using Kind = AXElementImpl::Kind;

struct Attr {
  AXError status = kAXErrorSuccess;
  CFTypeRef value;
};

inline Attr fail(AXError s) { return Attr{s, nullptr}; }
inline Attr ok(CFTypeRef v) { return Attr{kAXErrorSuccess, std::move(v)}; }
inline Attr noValue() { return fail(kAXErrorNoValue); }
inline Attr unsupported() { return fail(kAXErrorAttributeUnsupported); }

inline CFTypeRef urlValue(std::string s) {
  auto v = std::make_shared<CFValue>();
  v->kind = CFKind::url;
  v->string = std::move(s);
  return v;
}

// The most objects a subtree prefetch (or a walk into another process's
// tree) asks live.
inline constexpr size_t kPrefetchLimit = 1500;

// ---- the tree (atspi/tree.cpp)

// The objects whose same question is worth sending in the same batch as
// `r`'s: its tree level where a subtree prefetch met it, else its siblings;
// those `worth` accepts.
std::vector<Ref> peers(const Ref& r, const std::function<bool(const lnx::Node&)>& worth);
// Peers of the same role (and showing, when it is).
std::vector<Ref> sameRoleSiblings(const Ref& r);
// The states of `r`; a gone object (DEFUNCT) answers -25202.
AXError statesOf(const Ref& r, const lnx::Node** out);

// ---- menus (atspi/menus.cpp)

// A menu's part or separator, by a known role.
bool isMenuObject(const lnx::Node& n);
// A menu bar read whole, a tree level per batch.
void prefetchMenuBar(const Ref& bar);
// The items of a menu that holds them in containers of its own (GTK 4).
void menuItemsUnder(const Ref& r, std::vector<Ref>* out, int depth);
// `field` of `r`, asked with the menu objects of its tree level that lack it.
AXError needAmongMenuPeers(const Ref& r, uint32_t field, bool sameRole);
// The role of the parent of a menu object (kInvalid where there is none).
AXError parentRoleOf(const Ref& r, uint32_t* out);
// The application's menu bar: the first under its main window.
AXError menuBarOf(const Ref& app, Ref* out);

// ---- text contents and documents (atspi/contents.cpp)

// The showing web document of another process's tree in the window.
std::vector<Ref> embeddedDocument(const Ref& win);
// The whole text, alone or with the texts of the siblings of its role.
AXError wholeText(const Ref& r, std::string* out);
AXError groupText(const Ref& r, std::string* out);
std::optional<std::string> documentUrl(const Ref& r, AXError* status);
// Text with each embedded object (U+FFFC) spelled out.
std::string expandEmbedded(const Ref& r, const std::string& text, int depth);

// ---- attributes (atspi/read.cpp)

AXError attributesOf(const Ref& r, std::map<std::string, std::string>* out);

// ---- searching (atspi/search.cpp)

// The plain child calls' search, a batch per tree level.
AXError searchLive(const Ref& r, const tree::Want& w, size_t count, bool traverse, std::vector<Ref>* out);
// The focused element under the application's active window, asked live.
AXError focusedUnder(const Ref& app, Ref* out);

// ---- one element's reads, sharing what they fetch

struct Reader {
  const AXUIElementRef& el;
  Ref acc;
  std::optional<std::string> text;  // the whole text, as AT-SPI2 gives it
  AXError statesStatus = kAXErrorSuccess;

  explicit Reader(const AXUIElementRef& e) : el(e) {}

  AXError role(uint32_t* r) {
    if (AXError s = lnx::need(acc, lnx::kRole)) return s;
    *r = lnx::node(acc).role;
    return kAXErrorSuccess;
  }

  bool has(lnx::State st) {
    const lnx::Node* n = nullptr;
    AXError s = statesOf(acc, &n);
    if (s && !statesStatus) statesStatus = s;
    return !s && n->has(st);
  }

  AXError nameOf(std::string* out) {
    if (AXError s = needAmongMenuPeers(acc, lnx::kName, false)) return s;
    *out = lnx::node(acc).name;
    return kAXErrorSuccess;
  }

  AXError keyBinding(std::string* out) {
    // The group only when the answer is not here yet: a level holds hundreds.
    if (const auto& k = lnx::node(acc).keyBinding) {
      *out = k->second;
      return k->first;
    }
    // Peers read live have no interfaces known: their menu items are asked
    // too (one without actions answers an error, read as no binding).
    auto group = peers(acc, [](const lnx::Node& kn) {
      if (kn.have & lnx::kInterfaces) return (kn.interfaces & lnx::kIfaceAction) != 0;
      return isMenuObject(kn) && kn.role != lnx::kSeparator;
    });
    return lnx::keyBindingOf(acc, group, out);
  }

  AXError extents(lnx::Extents* out, uint8_t part) {
    if (lnx::extentsHeld(acc, part)) return lnx::extentsOf(acc, {}, out, part);
    auto group = peers(acc, [](const lnx::Node& kn) {
      if (!(kn.have & lnx::kStates) || !(kn.have & lnx::kRole) || !kn.has(lnx::kStateShowing)) return false;
      if ((kn.have & lnx::kInterfaces) && !(kn.interfaces & lnx::kIfaceComponent)) return false;
      return lnx::isControl(lnx::nativeRole(kn.role, lnx::kInvalid, "", kn.has(lnx::kStateEditable),
                                            kn.has(lnx::kStateMultiLine)));
    });
    return lnx::extentsOf(acc, group, out, part);
  }

  AXError textOf(std::string* out) {
    if (!text) {
      std::string t;
      if (AXError s = groupText(acc, &t)) return s;
      text = std::move(t);
    }
    *out = *text;
    return kAXErrorSuccess;
  }

  AXError native(lnx::RoleInfo* out) {
    uint32_t r;
    if (AXError s = role(&r)) return s;
    uint32_t parent = lnx::kInvalid;
    if (isMenuRole(r) || r == lnx::kSeparator)
      if (AXError s = parentRoleOf(acc, &parent)) return s;
    std::string xmlRoles;
    if (r == lnx::kLandmark) {
      std::map<std::string, std::string> attrs;
      if (AXError s = attributesOf(acc, &attrs)) return s;
      xmlRoles = attrs["xml-roles"];
    }
    bool editable = false, multi = false;
    if (r == lnx::kComboBox || lnx::isTextRole(r) || r == lnx::kParagraph) {
      editable = has(lnx::kStateEditable);
      multi = has(lnx::kStateMultiLine);
      if (statesStatus) return statesStatus;
    }
    *out = lnx::nativeRole(r, parent, xmlRoles, editable, multi);
    return kAXErrorSuccess;
  }
};

inline AXUIElementRef wrapNode(const AXUIElementRef& from, const Ref& r) { return lnx::wrap(r, from->pid, Kind::node); }

// The object an element reads from, or the status a real call gives.
AXError target(const AXUIElementRef& e, Ref* out);
CFTypeRef elements(const AXUIElementRef& from, const std::vector<Ref>& refs);

// ---- attributes by kind of element

Attr applicationAttr(const AXUIElementRef& el, const Ref& app, const std::string& name);  // atspi/windows.cpp
Attr systemWideAttr(const std::string& name);                                              // atspi/windows.cpp
Attr menuAttr(const AXUIElementRef& el, const std::string& name);                          // atspi/menus.cpp
Attr systemMenuAttr(const AXUIElementRef& el, const std::string& name);                    // atspi/menus.cpp
Attr nodeAttr(Reader& r, const std::string& name);
// An element's position or size (atspi/windows.cpp).
Attr rect(Reader& r, bool position, uint32_t role);
// What a menu item's toolkit wrote as its shortcut (atspi/menus.cpp).
AXError shortcutText(Reader& r, std::string* out);

}  // namespace lnx::read
