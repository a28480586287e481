// fieldwright: reads and writes the focused text element of the frontmost
// application, and reports screen geometry. One command per run, one JSON
// line on standard output.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "commands.h"
#include "json_out.h"
#include "request.h"

namespace {

std::string readStandardInput() {
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n > 0) {
      data.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return data;  // end of input (or an unreadable input, taken as its end)
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace fieldwright;
  std::vector<std::string> args(argv, argv + argc);
  ParsedCommandLine parsed = parseCommandLine(args);
  if (!parsed.failure.empty()) failError(parsed.failure);
  const CommandLine& line = parsed.line;
  // Standard input is read and validated before any platform call.
  switch (line.spec->command) {
    case Command::read: return runRead(line.full);
    case Command::setrange: return runSetRange(line.location, line.length);
    case Command::guardedReplace: {
      auto request = parseGuardRequest(readStandardInput());
      if (!request) failError("invalid_guarded_write");
      return runGuardedReplace(*request);
    }
    case Command::replacesel: {
      auto text = replacementText(readStandardInput());
      if (!text) failError("empty_stdin");
      return runReplaceSel(line.location, line.length, *text);
    }
    case Command::bounds: return runBounds(line.location, line.length);
    case Command::screeninfo: return runScreenInfo();
    case Command::elementat: return runElementAt(line.x, line.y);
  }
  return 0;
}
