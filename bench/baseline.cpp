// The benchmarks' baseline: a trivial program linked like the others that
// makes one platform call (so it pays the same start-up, scenario included)
// and prints one line.
#include <cstdio>

#include "platform.h"

int main() {
  NSRunningApplicationRef app = NSWorkspaceFrontmostApplication();
  std::printf("{\"ok\":%s}\n", app ? "true" : "false");
  return 0;
}
