/*
 * Notes the start time, answers help or version requests, and otherwise runs the command.
 */
#include "commands.h"
#include "help.h"
#include "walker.h"

constexpr std::string_view kUsage =
    "usage: barlister dump front|<pid> [--budget-ms N]\n"
    "       barlister press <pid> '<JSON path>'\n"
    "       barlister find-shortcut <pid> <key> <mods>\n";

int main(int argc, char** argv) {
  // The budget and every "ms" count from here, start-up included.
  barlister::startedAt = monotonicNanos();
  std::vector<std::string> args(argv, argv + argc);
  if (printedHelpOrVersion(args, "barlister", kUsage)) return 0;
  // Must precede `run`: the shortcut and attribute tables are empty until then.
  barlister::buildTables();
  return barlister::run(args);
}
