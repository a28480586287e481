// The bulk reply's reader (cache_items.h).
#include "cache_items.h"

#include <unordered_map>

namespace lnx {

uint32_t ifaceBit(const std::string& name) {
  static const std::unordered_map<std::string, uint32_t> kBits = {
      {"org.a11y.atspi.Accessible", kIfaceAccessible},
      {"org.a11y.atspi.Action", kIfaceAction},
      {"org.a11y.atspi.Component", kIfaceComponent},
      {"org.a11y.atspi.Text", kIfaceText},
      {"org.a11y.atspi.EditableText", kIfaceEditableText},
      {"org.a11y.atspi.Value", kIfaceValue},
      {"org.a11y.atspi.Document", kIfaceDocument},
      {"org.a11y.atspi.Hyperlink", kIfaceHyperlink},
      {"org.a11y.atspi.Collection", kIfaceCollection},
  };
  auto it = kBits.find(name);
  return it == kBits.end() ? 0 : it->second;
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

}  // namespace

bool parseCacheItems(const bus::Message& reply, std::vector<CacheItem>* out) {
  bus::Reader rd(reply);
  bus::Reader items = rd.enter(DBUS_TYPE_ARRAY);
  while (rd.ok() && !items.atEnd() && out->size() < kMaxItems) {
    CacheItem item;
    if (!readItem(items, &item)) return false;
    out->push_back(std::move(item));
  }
  return rd.ok();
}

}  // namespace lnx
