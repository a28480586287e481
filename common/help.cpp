#include "help.h"

#include <cstdio>

#ifndef DESKHAND_VERSION
#error "DESKHAND_VERSION is set by the build (the project's version)"
#endif
#define DESKHAND_TEXT_OF(x) #x
#define DESKHAND_TEXT(x) DESKHAND_TEXT_OF(x)

std::string_view deskhandVersion() { return DESKHAND_TEXT(DESKHAND_VERSION); }

bool printedHelpOrVersion(const std::vector<std::string>& args, std::string_view program, std::string_view usage) {
  if (args.size() < 2 || (args[1] != "--help" && args[1] != "--version")) return false;
  std::string text;
  if (args[1] == "--version") {
    text.append(program).append(" (deskhand) ").append(deskhandVersion()).append("\n");
  } else {
    text.append(usage);
    text.append("\nEach run prints one JSON answer line on standard output.\n")
        .append("Manual: man ").append(program).append("; the host's guide: share/doc/deskhand/host.md under\n")
        .append("the installation prefix.\n");
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return true;
}
