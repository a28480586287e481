#include "commands.h"
#include "walker.h"

int main(int argc, char** argv) {
  // The budget and every "ms" count from here, start-up included.
  barlister::startedAt = monotonicNanos();
  barlister::buildTables();
  std::vector<std::string> args(argv, argv + argc);
  return barlister::run(args);
}
