// Which toolkit an application is built with, for the per-toolkit rows
// (atspi/toolkit_rows.h): its Application interface's ToolkitName and Version,
// asked once per application and only when a row is needed.
#include <map>

#include "atspi/app_snapshot.h"
#include "atspi/core.h"
#include "atspi/toolkit.h"

namespace lnx {

namespace {

std::string stringProperty(const bus::Reply& rep) {
  std::string v;
  return atspi::stringPropertyReply(rep, &v) ? "" : v;
}

}  // namespace

rows::Toolkit toolkitOf(const Ref& r) {
  static std::map<std::string, rows::Toolkit> known;  // by bus name
  if (r.bus.empty()) return rows::Toolkit::other;
  if (auto it = known.find(r.bus); it != known.end()) return it->second;
  Ref root{r.bus, kRootPath};
  auto got = calls({atspi::toolkitNameCall(root), atspi::toolkitVersionCall(root)});
  // An application that does not answer keeps the default row; it is not
  // asked again in this run (every question would cost the timeout).
  rows::Toolkit t = rows::toolkitOf(stringProperty(got[0]), stringProperty(got[1]));
  known[r.bus] = t;
  return t;
}

}  // namespace lnx
