// The bulk reply's reader (bus/cache_items.h).
//
// The reply is the largest message a walk receives (tens of kilobytes,
// thousands of values), and libdbus's iterator spends a few hundred
// instructions a value re-deriving types from the signature and checking
// itself. libdbus has already validated the whole body against its
// signature when it read the message off the socket, so the two known
// shapes are read here straight from the marshalled bytes; every read is
// still bounds-checked, so a body that is not what its signature says reads
// as refused, never past its end. Other shapes go through the iterator.
#include "bus/cache_items.h"

#include <cstring>
#include <string_view>

namespace lnx {

uint32_t ifaceBit(std::string_view name) {
  static constexpr std::string_view kPrefix = "org.a11y.atspi.";
  static constexpr std::pair<std::string_view, uint32_t> kBits[] = {
      {"Accessible", kIfaceAccessible}, {"Action", kIfaceAction},     {"Component", kIfaceComponent},
      {"Text", kIfaceText},             {"EditableText", kIfaceEditableText}, {"Value", kIfaceValue},
      {"Document", kIfaceDocument},     {"Hyperlink", kIfaceHyperlink}, {"Collection", kIfaceCollection},
  };
  if (name.substr(0, kPrefix.size()) != kPrefix) return 0;
  name.remove_prefix(kPrefix.size());
  for (const auto& [n, bit] : kBits)
    if (n == name) return bit;
  return 0;
}

Ref readRef(bus::Reader& r) {
  bus::Reader s = r.enter(DBUS_TYPE_STRUCT);
  Ref out;
  out.bus = s.str();
  out.path = s.str();
  return out;
}

namespace {

// Guards against a reply that lists more than any application holds.
constexpr size_t kMaxItems = 200000;

constexpr const char* kSignatureIndexed = "a((so)(so)(so)iiassusau)";
constexpr const char* kSignatureListed = "a((so)(so)(so)a(so)assusau)";

// ---- through libdbus's iterator

bool readItem(bus::Reader& items, CacheItem* out) {
  bus::Reader it = items.enter(DBUS_TYPE_STRUCT);
  out->object = readRef(it);
  readRef(it);  // the application
  out->parent = readRef(it);
  if (it.type() == DBUS_TYPE_ARRAY) {
    std::vector<Ref> kids;
    bus::Reader arr = it.enter(DBUS_TYPE_ARRAY);
    while (!arr.atEnd() && arr.ok()) kids.push_back(readRef(arr));
    out->childList = std::move(kids);
  } else {
    out->index = it.i32();
    out->childCount = it.i32();
  }
  bus::Reader ifaces = it.enter(DBUS_TYPE_ARRAY);
  while (!ifaces.atEnd() && ifaces.ok()) out->interfaces |= ifaceBit(ifaces.str());
  out->name = it.str();
  out->role = it.u32();
  out->description = it.str();
  bus::Reader words = it.enter(DBUS_TYPE_ARRAY);
  uint64_t low = words.atEnd() ? 0 : words.u32();
  uint64_t high = words.atEnd() ? 0 : words.u32();
  out->states = low | (high << 32);
  return it.ok();
}

// ---- from the marshalled bytes

// A cursor over a message's body. Alignment counts from the body's start,
// which the wire format puts on an 8-byte boundary of the message. Any read
// past `end` (or a string without its terminating NUL) marks it bad; a bad
// cursor reads zeros and empty strings.
struct Wire {
  const unsigned char* body = nullptr;
  size_t pos = 0, end = 0;
  bool swap = false;  // the message's byte order is not ours
  bool ok = true;

  bool align(size_t n) {
    size_t p = (pos + n - 1) & ~(n - 1);
    if (p > end) ok = false;
    else pos = p;
    return ok;
  }
  uint32_t u32() {
    if (!ok || !align(4) || end - pos < 4) {
      ok = false;
      return 0;
    }
    uint32_t v;
    std::memcpy(&v, body + pos, 4);
    pos += 4;
    return swap ? __builtin_bswap32(v) : v;
  }
  std::string_view view() {  // s or o
    uint32_t n = u32();
    if (!ok || end - pos < static_cast<size_t>(n) + 1 || body[pos + n] != '\0') {
      ok = false;
      return {};
    }
    std::string_view v(reinterpret_cast<const char*>(body) + pos, n);
    pos += static_cast<size_t>(n) + 1;
    return v;
  }
  std::string str() { return std::string(view()); }
  // An array's length and, past the padding to its elements' alignment,
  // where it ends; 0 when it does not fit.
  size_t arrayEnd(size_t elementAlign) {
    uint32_t n = u32();
    if (!ok || !align(elementAlign) || end - pos < n) {
      ok = false;
      return 0;
    }
    return pos + n;
  }
  // Past an array's last element: exactly at its end, or bad.
  void closeArray(size_t arrayEnd) {
    if (pos != arrayEnd) ok = false;
  }
  Ref ref() {
    align(8);
    Ref r;
    r.bus = str();
    r.path = str();
    return r;
  }
  void skipRef() {
    align(8);
    view();
    view();
  }
};

bool readItem(Wire& w, bool listed, CacheItem* out) {
  w.align(8);
  out->object = w.ref();
  w.skipRef();  // the application
  out->parent = w.ref();
  if (listed) {
    std::vector<Ref> kids;
    size_t kidsEnd = w.arrayEnd(8);
    while (w.ok && w.pos < kidsEnd) kids.push_back(w.ref());
    w.closeArray(kidsEnd);
    out->childList = std::move(kids);
  } else {
    out->index = static_cast<int32_t>(w.u32());
    out->childCount = static_cast<int32_t>(w.u32());
  }
  size_t ifacesEnd = w.arrayEnd(4);
  while (w.ok && w.pos < ifacesEnd) out->interfaces |= ifaceBit(w.view());
  w.closeArray(ifacesEnd);
  out->name = w.str();
  out->role = w.u32();
  out->description = w.str();
  size_t wordsEnd = w.arrayEnd(4);
  uint64_t low = w.ok && w.pos < wordsEnd ? w.u32() : 0;
  uint64_t high = w.ok && w.pos < wordsEnd ? w.u32() : 0;
  out->states = low | (high << 32);
  if (w.ok && w.pos < wordsEnd) w.pos = wordsEnd;  // words past the second: not states of ours
  w.closeArray(wordsEnd);
  return w.ok;
}

// The body of a marshalled message (header and body, as
// dbus_message_marshal gives them); false when the header does not say
// where a body within `size` bytes is.
bool bodyOf(const unsigned char* data, size_t size, Wire* w) {
  if (size < 16 || (data[0] != 'l' && data[0] != 'B')) return false;
  w->swap = (data[0] == 'l') != (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
  auto word = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, data + at, 4);
    return w->swap ? __builtin_bswap32(v) : v;
  };
  size_t bodyLength = word(4), fieldsLength = word(12);
  size_t start = (16 + fieldsLength + 7) & ~size_t{7};
  if (start > size || size - start < bodyLength) return false;
  w->body = data + start;
  w->pos = 0;
  w->end = bodyLength;
  return true;
}

}  // namespace

bool parseMarshalledCacheItems(const unsigned char* data, size_t size, bool listed, std::vector<CacheItem>* out) {
  Wire w;
  if (!bodyOf(data, size, &w)) return false;
  size_t itemsEnd = w.arrayEnd(8);
  while (w.ok && w.pos < itemsEnd && out->size() < kMaxItems) {
    CacheItem item;
    if (!readItem(w, listed, &item) || w.pos > itemsEnd) return false;
    out->push_back(std::move(item));
  }
  return w.ok && (out->size() >= kMaxItems || w.pos == itemsEnd);
}

bool parseCacheItemsIterating(const bus::Message& reply, std::vector<CacheItem>* out) {
  bus::Reader rd(reply);
  bus::Reader items = rd.enter(DBUS_TYPE_ARRAY);
  while (rd.ok() && !items.atEnd() && out->size() < kMaxItems) {
    CacheItem item;
    if (!readItem(items, &item)) return false;
    out->push_back(std::move(item));
  }
  return rd.ok();
}

bool parseCacheItems(const bus::Message& reply, std::vector<CacheItem>* out) {
  const char* sig = reply ? dbus_message_get_signature(reply.get()) : nullptr;
  bool indexed = sig && std::strcmp(sig, kSignatureIndexed) == 0;
  bool listed = sig && std::strcmp(sig, kSignatureListed) == 0;
  if (!indexed && !listed) return parseCacheItemsIterating(reply, out);
  char* bytes = nullptr;
  int size = 0;
  if (!dbus_message_marshal(reply.get(), &bytes, &size)) return false;
  bool ok = parseMarshalledCacheItems(reinterpret_cast<const unsigned char*>(bytes), static_cast<size_t>(size), listed, out);
  dbus_free(bytes);
  return ok;
}

}  // namespace lnx
