// An AT-SPI2 object's identity (its application's bus name and its path)
// and the interfaces an object can have, as bits: plain values shared by the
// snapshot and the bulk-reply parser beneath it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lnx {

// An AT-SPI2 object: the bus name of its application and its path.
struct Ref {
  std::string bus, path;
  bool empty() const { return bus.empty() || path.empty(); }
  bool operator==(const Ref&) const = default;
  bool operator<(const Ref& o) const { return bus != o.bus ? bus < o.bus : path < o.path; }
};

inline constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";

// AT-SPI2 interfaces, as bits.
enum Iface : uint32_t {
  kIfaceAccessible = 1u << 0,
  kIfaceAction = 1u << 1,
  kIfaceComponent = 1u << 2,
  kIfaceText = 1u << 3,
  kIfaceEditableText = 1u << 4,
  kIfaceValue = 1u << 5,
  kIfaceDocument = 1u << 6,
  kIfaceHyperlink = 1u << 7,
  kIfaceCollection = 1u << 8,
};
uint32_t ifaceBit(std::string_view name);

}  // namespace lnx
