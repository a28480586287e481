// fieldwright: reads and writes the focused text element of the frontmost
// application, and reports screen geometry. One command per run, one JSON
// line on standard output.
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "help.h"
#include "json_out.h"
#include "request.h"

namespace {

constexpr std::string_view kUsage =
    "usage: fieldwright read [--full]\n"
    "       fieldwright setrange <location> <length>\n"
    "       fieldwright guarded-replace < request.json\n"
    "       fieldwright replacesel <location> <length> < text\n"
    "       fieldwright bounds <location> <length>\n"
    "       fieldwright screeninfo\n"
    "       fieldwright elementat <x> <y>\n";

// Standard input whole. It arrives in blocks that are copied into the text
// one by one and freed as they go, so reading N bytes costs N bytes and one
// block, not the doubling of a growing string.
std::string readStandardInput() {
  constexpr size_t kBlock = 64 << 10;
  std::vector<std::unique_ptr<char[]>> blocks;
  size_t total = 0, inLast = kBlock;
  for (;;) {
    if (inLast == kBlock) {
      blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
      inLast = 0;
    }
    ssize_t n = ::read(0, blocks.back().get() + inLast, kBlock - inLast);
    if (n > 0) {
      inLast += static_cast<size_t>(n);
      total += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // end of input (or an unreadable input, taken as its end)
    }
  }
  std::string data;
  data.reserve(total);
  for (size_t i = 0; i < blocks.size(); ++i) {
    data.append(blocks[i].get(), i + 1 == blocks.size() ? inLast : kBlock);
    blocks[i].reset();
  }
  return data;
}

int run(const std::vector<std::string>& args) {
  using namespace fieldwright;
  if (printedHelpOrVersion(args, "fieldwright", kUsage)) return 0;
  ParsedCommandLine parsed = parseCommandLine(args);
  if (!parsed.failure.empty()) failError(parsed.failure);
  const CommandLine& line = parsed.line;
  // Standard input is read and validated before any platform call.
  switch (line.spec->command) {
    case Command::read: return runRead(line.full);
    case Command::setrange: return runSetRange(line.location, line.length);
    case Command::guardedReplace: {
      auto request = takeGuardRequest(readStandardInput());
      if (!request) failError("invalid_guarded_write");
      return runGuardedReplace(std::move(*request));
    }
    case Command::replacesel: {
      std::string text = readStandardInput();
      if (!validReplacementText(text)) failError("empty_stdin");
      return runReplaceSel(line.location, line.length, std::move(text));
    }
    case Command::bounds: return runBounds(line.location, line.length);
    case Command::screeninfo: return runScreenInfo();
    case Command::elementat: return runElementAt(line.x, line.y);
  }
  return 0;
}

// The answer when the run cannot go on (memory ran out, or anything else was
// thrown): a fixed line written without allocating, which says whether a
// write had already been issued.
int failedRun(bool outOfMemory) {
  std::string_view line;
  if (fieldwright::mutationBegun)
    line = outOfMemory ? R"({"ok":false,"error":"out_of_memory","mutationAttempted":true})"
                       : R"({"ok":false,"error":"internal_error","mutationAttempted":true})";
  else
    line = outOfMemory ? R"({"ok":false,"error":"out_of_memory"})" : R"({"ok":false,"error":"internal_error"})";
  std::fflush(stdout);  // holds nothing: every answer line is written whole at the end
  writeStdoutNow(std::string_view(line));
  writeStdoutNow("\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(std::vector<std::string>(argv, argv + argc));
  } catch (const std::bad_alloc&) {
    return failedRun(true);
  } catch (...) {
    return failedRun(false);
  }
}
