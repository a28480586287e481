// An element's text contents: the whole text (alone or with its peers'),
// embedded objects spelled out, and the URL of a web document.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "atspi_read.h"

using Kind = AXElementImpl::Kind;
using lnx::Ref;
namespace bus = lnx::bus;
using namespace lnx::tree;
using namespace lnx::read;

namespace lnx::read {

// The showing web document of a tree another process shows in the window
// (WebKitGTK's web process): a toolkit's Collection match does not cross
// the socket, the child lists do. Breadth first, a bounded number of
// objects, most of them already read by the window's prefetch.
std::vector<Ref> embeddedDocument(const Ref& win) {
  std::vector<Ref> level{win};
  size_t seen = 0;
  while (!level.empty() && seen < kPrefetchLimit) {
    std::vector<Ref> next;
    for (const Ref& r : level) {
      std::vector<Ref> kids;
      if (childrenOf(r, &kids)) continue;
      seen += kids.size();
      for (const Ref& k : kids) {
        const lnx::Node& n = lnx::node(k);
        if (!(k.bus == win.bus) && n.role == lnx::kDocumentWeb && n.has(lnx::kStateShowing)) return {k};
        next.push_back(k);
      }
    }
    level = std::move(next);
  }
  return {};
}

// A string answer of a live call (a method's or a property's).
AXError stringCall(const bus::Message& m, bool isProperty, std::string* out) {
  bus::Reply rep = lnx::call(m);
  if (AXError s = lnx::statusOf(rep.outcome)) return s;
  bus::Reader rd(rep.message);
  if (isProperty) {
    bus::Reader v = rd.enter(DBUS_TYPE_VARIANT);
    *out = v.str();
  } else {
    *out = rd.str();
  }
  return rd.ok() ? kAXErrorSuccess : kAXErrorFailure;
}

bus::Message getText(const Ref& r) {
  bus::Message m = lnx::method(r, "org.a11y.atspi.Text", "GetText");
  m.i32(0).i32(-1);
  return m;
}

// GTK 4's entries answer "" to an end of -1: asked with the length, alone.
AXError textByLength(const Ref& r, std::string* out) {
  bus::Reply rep = lnx::call(lnx::property(r, "org.a11y.atspi.Text", "CharacterCount"));
  if (AXError s = lnx::statusOf(rep.outcome)) return s;
  bus::Reader rd(rep.message);
  int32_t n = rd.enter(DBUS_TYPE_VARIANT).i32();
  if (!rd.ok()) return kAXErrorFailure;
  bus::Message m = lnx::method(r, "org.a11y.atspi.Text", "GetText");
  m.i32(0).i32(n);
  return stringCall(m, false, out);
}

AXError wholeText(const Ref& r, std::string* out) {
  if (!lnx::rowFor(r).wholeTextByMinusOne) return textByLength(r, out);
  return stringCall(getText(r), false, out);
}

// The same, sent with the texts of siblings of its role.
AXError groupText(const Ref& r, std::string* out) {
  if (!lnx::rowFor(r).wholeTextByMinusOne) return textByLength(r, out);
  bus::Reply rep = lnx::groupCall(r, [&r] { return sameRoleSiblings(r); }, "text", getText);
  if (AXError s = lnx::statusOf(rep.outcome)) return s;
  bus::Reader rd(rep.message);
  *out = rd.str();
  return rd.ok() ? kAXErrorSuccess : kAXErrorFailure;
}

// The URL of a web document, from its Document attributes.
// Firefox names it DocURL, Chromium URI (toolkit_rows.h, documentUrl).
std::optional<std::string> documentUrl(const Ref& r, AXError* status) {
  bus::Reply rep = lnx::call(lnx::method(r, "org.a11y.atspi.Document", "GetAttributes"));
  *status = lnx::statusOf(rep.outcome);
  if (*status) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> attrs;
  bus::Reader rd(rep.message);
  bus::Reader arr = rd.enter(DBUS_TYPE_ARRAY);
  while (!arr.atEnd() && arr.ok()) {
    bus::Reader e = arr.enter(DBUS_TYPE_DICT_ENTRY);
    std::string k = e.str();
    attrs.emplace_back(k, e.str());
  }
  auto url = lnx::rows::documentUrl(attrs);
  *status = !rd.ok() ? kAXErrorFailure : url ? kAXErrorSuccess : kAXErrorNoValue;
  return url;
}

// Text with each embedded object (U+FFFC) replaced by that object's own
// text, as the native side shows a paragraph with a link in it.
std::string expandEmbedded(const Ref& r, const std::string& text, int depth);

// Where the toolkit lists text runs as children too (Chromium), each object
// character is the hyperlink at its offset (Hypertext), not the n-th child.
std::string expandByHyperlinks(const Ref& r, const std::string& text, int depth) {
  std::vector<lnx::rows::EmbeddedLink> links;
  int64_t offset = 0;
  for (size_t i = 0; i < text.size(); ++offset) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool object = text.compare(i, 3, "\xEF\xBF\xBC") == 0;
    i += c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    if (!object) continue;
    bus::Message m = lnx::method(r, "org.a11y.atspi.Hypertext", "GetLinkIndex");
    m.i32(static_cast<int32_t>(offset));
    bus::Reply idx = lnx::call(m);
    if (idx.outcome != bus::Outcome::ok) continue;
    bus::Reader ir(idx.message);
    int32_t index = ir.i32();
    if (!ir.ok() || index < 0) continue;
    bus::Message lm = lnx::method(r, "org.a11y.atspi.Hypertext", "GetLink");
    lm.i32(index);
    bus::Reply link = lnx::call(lm);
    if (link.outcome != bus::Outcome::ok) continue;
    bus::Reader lr(link.message);
    Ref hyperlink = lnx::readRef(lr);
    if (!lr.ok() || hyperlink.empty()) continue;
    bus::Message om = lnx::method(hyperlink, "org.a11y.atspi.Hyperlink", "GetObject");
    om.i32(0);
    bus::Reply obj = lnx::call(om);
    if (obj.outcome != bus::Outcome::ok) continue;
    bus::Reader orr(obj.message);
    Ref target = lnx::readRef(orr);
    std::string inner;
    if (orr.ok() && !target.empty() && !wholeText(target, &inner))
      links.push_back({offset, expandEmbedded(target, inner, depth + 1)});
  }
  return lnx::rows::spellOutEmbedded(text, links);
}

std::string expandEmbedded(const Ref& r, const std::string& text, int depth) {
  if (text.find("\xEF\xBF\xBC") == std::string::npos || depth > 8) return text;
  if (lnx::rowFor(r).textRunChildren) return expandByHyperlinks(r, text, depth);
  std::vector<Ref> kids;
  if (childrenOf(r, &kids)) return text;
  std::string out;
  size_t next = 0, from = 0;
  for (size_t at; (at = text.find("\xEF\xBF\xBC", from)) != std::string::npos; from = at + 3) {
    out.append(text, from, at - from);
    if (next < kids.size()) {
      std::string inner;
      if (!wholeText(kids[next], &inner)) out += expandEmbedded(kids[next], inner, depth + 1);
      ++next;
    }
  }
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace lnx::read
