// The accessibility client's reader of an application's bulk reply
// (Cache.GetItems), on replies whose body an application chose: the first
// input byte picks the reply's signature, the rest is its body. A body that
// the bus library accepts for either shape of the reply reads whole, and the
// reader of the marshalled bytes gives exactly what libdbus's iterator
// gives; any other shape reads as refused (or as no items). The reader of
// the bytes also gets every body unchecked, and the bytes cut short: nothing
// crashes and the items never outnumber what the bytes can hold.
#include <cstring>
#include <string>

#include "bus/cache_items.h"
#include "fuzz_check.h"

namespace {

const char* const kSignatures[] = {
    "a((so)(so)(so)iiassusau)",     // GTK, current AT-SPI2
    "a((so)(so)(so)a(so)assusau)",  // Qt 5
    "a(so)",
    "(so)",
    "a((so)(so)(so)iiassusa)",
    "a{ss}",
    "",
};
constexpr size_t kShapes = 2;  // the first ones are the reply's own shapes

void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void pad8(std::string& s) {
  while (s.size() % 8) s += '\0';
}

// A little-endian method return to serial 1 with `sig` and `body`.
std::string wireMessage(const std::string& sig, std::string_view body) {
  std::string h;
  h += 'l';
  h += '\2';
  h += '\0';
  h += '\1';
  put32(h, static_cast<uint32_t>(body.size()));
  put32(h, 1);
  size_t lengthAt = h.size();
  put32(h, 0);
  h += std::string("\5\1u\0", 4);  // REPLY_SERIAL
  put32(h, 1);
  if (!sig.empty()) {
    pad8(h);
    h += std::string("\10\1g\0", 4);  // SIGNATURE
    h += static_cast<char>(sig.size());
    h += sig;
    h += '\0';
  }
  uint32_t fields = static_cast<uint32_t>(h.size() - 16);
  std::memcpy(&h[lengthAt], &fields, 4);  // little endian host (x86-64, arm64)
  pad8(h);
  h.append(body.data(), body.size());
  return h;
}

bool sameItems(const std::vector<lnx::CacheItem>& a, const std::vector<lnx::CacheItem>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const lnx::CacheItem &x = a[i], &y = b[i];
    if (!(x.object == y.object && x.parent == y.parent && x.index == y.index && x.childCount == y.childCount &&
          x.childList == y.childList && x.interfaces == y.interfaces && x.name == y.name &&
          x.description == y.description && x.role == y.role && x.states == y.states))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t pick = data[0] % (sizeof(kSignatures) / sizeof(kSignatures[0]));
  std::string wire = wireMessage(kSignatures[pick], fuzzBytes(data + 1, size - 1));
  // The reader of the bytes, on what libdbus never checked: whole and cut.
  for (size_t cut : {wire.size(), wire.size() / 2, wire.size() > 24 ? wire.size() - 7 : 0}) {
    std::vector<unsigned char> bytes(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(cut));
    for (bool listed : {false, true}) {
      std::vector<lnx::CacheItem> raw;
      lnx::parseMarshalledCacheItems(bytes.data(), bytes.size(), listed, &raw);
      FUZZ_CHECK(raw.size() <= size / 16 + 1);
    }
  }
  DBusError err;
  dbus_error_init(&err);
  DBusMessage* m = dbus_message_demarshal(wire.data(), static_cast<int>(wire.size()), &err);
  dbus_error_free(&err);
  if (!m) return 0;  // the bus library refuses it before any reader sees it
  lnx::bus::Message reply(m);
  std::vector<lnx::CacheItem> items;
  bool ok = lnx::parseCacheItems(reply, &items);
  if (pick < kShapes) FUZZ_CHECK(ok);
  else FUZZ_CHECK(!ok || items.empty());
  // An item is at least four object references and four more fields.
  FUZZ_CHECK(items.size() <= size / 16 + 1);
  // The reader of the bytes and libdbus's iterator agree.
  std::vector<lnx::CacheItem> iterated;
  FUZZ_CHECK(lnx::parseCacheItemsIterating(reply, &iterated) == ok);
  FUZZ_CHECK(sameItems(items, iterated));
  // Reading again gives the same.
  std::vector<lnx::CacheItem> again;
  FUZZ_CHECK(lnx::parseCacheItems(reply, &again) == ok && again.size() == items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    FUZZ_CHECK(items[i].object == again[i].object && items[i].name == again[i].name);
    FUZZ_CHECK(items[i].childList.has_value() == (pick == 1));
  }
  return 0;
}
