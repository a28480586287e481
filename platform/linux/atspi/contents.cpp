// An element's text contents: the whole text (alone or with its peers'),
// embedded objects spelled out, and the URL of a web document.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "atspi/read.h"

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

// GTK 4's entries answer "" to an end of -1: asked with the length, alone.
AXError textByLength(const Ref& r, std::string* out) {
  int32_t n = 0;
  if (AXError s = lnx::atspi::characterCount(r, &n)) return s;
  return lnx::atspi::getText(r, 0, n, out);
}

AXError wholeText(const Ref& r, std::string* out) {
  if (!lnx::rowFor(r).wholeTextByMinusOne) return textByLength(r, out);
  return lnx::atspi::getText(r, 0, -1, out);
}

// The same, sent with the texts of siblings of its role.
AXError groupText(const Ref& r, std::string* out) {
  if (!lnx::rowFor(r).wholeTextByMinusOne) return textByLength(r, out);
  return lnx::atspi::stringReply(
      lnx::groupCall(r, [&r] { return sameRoleSiblings(r); }, "text", lnx::atspi::wholeTextCall), out);
}

// The URL of a web document, from its Document attributes.
// Firefox names it DocURL, Chromium URI (atspi/toolkit_rows.h, documentUrl).
std::optional<std::string> documentUrl(const Ref& r, AXError* status) {
  std::vector<std::pair<std::string, std::string>> attrs;
  *status = lnx::atspi::documentAttributes(r, &attrs);
  if (*status) return std::nullopt;
  auto url = lnx::rows::documentUrl(attrs);
  *status = url ? kAXErrorSuccess : kAXErrorNoValue;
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
    int32_t index = -1;
    if (lnx::atspi::linkIndex(r, static_cast<int32_t>(offset), &index) || index < 0) continue;
    Ref hyperlink, target;
    if (lnx::atspi::link(r, index, &hyperlink) || hyperlink.empty()) continue;
    if (lnx::atspi::linkObject(hyperlink, 0, &target)) continue;
    std::string inner;
    if (!target.empty() && !wholeText(target, &inner))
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
