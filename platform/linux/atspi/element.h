// The element handle of common/platform.h's accessibility calls: plain
// values (an object's identity, what a read last saw for a write), so any
// file can hold one without the AT-SPI2 stack behind it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "atspi/text_write.h"
#include "bus/ref.h"
#include "platform.h"

// An element handle. Besides the elements AT-SPI2 has, the native tree has a
// few that Linux toolkits do not: the system-wide element, the menu that
// holds a menu's items (AT-SPI2 puts them straight under the menu), and the
// system menu at position 0 of a menu bar.
struct AXElementImpl {
  enum class Kind : uint8_t {
    systemWide,
    application,  // acc: the accessible application, or null when the pid has none
    node,         // acc: the accessible itself
    menu,         // acc: the AT-SPI2 menu whose items this element holds
    systemMenu,   // acc: the menu bar it stands at position 0 of
  };
  Kind kind = Kind::node;
  pid_t pid = 0;
  lnx::Ref acc;  // empty for none
  // What the last read of this handle's selection saw (the text and the
  // selection, read together), for a text write through the same handle:
  // the guard reads and then writes through one handle, whatever other
  // elements are read in between. A write through the handle forgets it.
  std::optional<lnx::textwrite::Seen> seen;
};
