// Commands whose handlers are still to come: their arguments are parsed by
// the dispatcher already.
#include "commands.h"
#include "json_out.h"

namespace fieldwright {

int runSetRange(int64_t, int64_t) { failError("not_implemented"); }
int runReplaceSel(int64_t, int64_t, const std::string&) { failError("not_implemented"); }
int runBounds(int64_t, int64_t) { failError("not_implemented"); }
int runScreenInfo() { failError("not_implemented"); }
int runElementAt(float, float) { failError("not_implemented"); }

}  // namespace fieldwright
