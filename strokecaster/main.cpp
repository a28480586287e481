/*
 * Passes the command line to run, unless printedHelpOrVersion reports that it has answered.
 */
#include "commands.h"
#include "help.h"

constexpr std::string_view kUsage =
    "usage: strokecaster front\n"
    "       strokecaster resolve <name>\n"
    "       strokecaster idle\n"
    "       strokecaster role <pid>\n"
    "       strokecaster post <pid> <key> [<mods>]\n"
    "       strokecaster post-front <pid> <key> [<mods>]\n";

int main(int argc, char** argv) {
  // The program name stays at index 0, ahead of the arguments.
  std::vector<std::string> args(argv, argv + argc);
  if (printedHelpOrVersion(args, "strokecaster", kUsage)) return 0;
  return strokecaster::run(args);
}
