// The reply of org.a11y.atspi.Cache GetItems, read with checks: it comes
// from an application and is untrusted. Two shapes exist:
//   a((so)(so)(so)iiassusau)    object, application, parent, index in parent,
//                               child count, interfaces, name, role,
//                               description, states (GTK, current AT-SPI2)
//   a((so)(so)(so)a(so)assusau) the same with the children listed (Qt 5)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bus/ref.h"
#include "bus/client.h"

namespace lnx {

struct CacheItem {
  Ref object, parent;
  int32_t index = -1, childCount = -1;
  std::optional<std::vector<Ref>> childList;
  uint32_t interfaces = 0;  // Iface bits
  std::string name, description;
  uint32_t role = 0;
  uint64_t states = 0;
};

// The items of a reply; false (and what was read before) when the reply is
// not of either shape.
// The two shapes are read from the marshalled bytes, others through libdbus's
// iterator.
bool parseCacheItems(const bus::Message& reply, std::vector<CacheItem>* out);
// The items of a marshalled reply of one of the two shapes (`listed`: the
// Qt 5 one), header and body as on the wire, not validated by libdbus:
// false when the bytes are not such a reply; never reads outside them.
bool parseMarshalledCacheItems(const unsigned char* data, size_t size, bool listed, std::vector<CacheItem>* out);
// The same through libdbus's iterator, whatever the shape (slower: a few
// hundred instructions a value).
bool parseCacheItemsIterating(const bus::Message& reply, std::vector<CacheItem>* out);

}  // namespace lnx
