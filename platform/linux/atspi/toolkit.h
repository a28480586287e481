// The toolkit of an application and its row (atspi/toolkit.cpp).
#pragma once

#include "atspi/toolkit_rows.h"
#include "bus/ref.h"

namespace lnx {

// The toolkit of the application an object belongs to (its Application
// ToolkitName and Version, asked once per application), and its row.
rows::Toolkit toolkitOf(const Ref& r);
inline const rows::ToolkitRow& rowFor(const Ref& r) { return rows::rowOf(toolkitOf(r)); }

}  // namespace lnx
