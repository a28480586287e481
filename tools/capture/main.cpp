// capture [--pid N] [--redact] [--out FILE] [--budget-ms N] [--max-nodes N]
// capture --help | --version
// Writes the scenario to FILE (or standard output); progress and problems go
// to standard error. Exit 0 with a scenario, 1 without one, 2 on bad usage.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "args.h"
#include "capture.h"
#include "help.h"

namespace {

constexpr const char* kUsage = "usage: capture [--pid N] [--redact] [--out FILE] [--budget-ms N] [--max-nodes N]\n";

int usage(const char* problem) {
  std::fprintf(stderr, "capture: %s\n%s", problem, kUsage);
  return 2;
}

bool writeAll(std::FILE* f, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<pid_t> pid;
  bool redact = false;
  std::string out;
  capture::Limits limits;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--help") {
      std::printf("%sRecords the accessibility tree of the frontmost application (or --pid's) as a\n"
                  "scenario of the simulated desktop. Manual: man capture.\n", kUsage);
      return 0;
    } else if (a == "--version") {
      std::printf("capture (deskhand) %.*s\n", static_cast<int>(deskhandVersion().size()), deskhandVersion().data());
      return 0;
    } else if (a == "--redact") {
      redact = true;
    } else if (a == "--pid" && hasValue) {
      auto p = parsePid(argv[++i]);
      if (!p || *p <= 0) return usage("--pid takes a process id");
      pid = *p;
    } else if (a == "--out" && hasValue) {
      out = argv[++i];
      if (out.empty()) return usage("--out takes a file name");
    } else if (a == "--budget-ms" && hasValue) {
      auto n = parseInt64(argv[++i]);
      if (!n || *n < 1) return usage("--budget-ms takes a positive number of milliseconds");
      limits.budgetMs = *n;
    } else if (a == "--max-nodes" && hasValue) {
      auto n = parseInt64(argv[++i]);
      if (!n || *n < 1) return usage("--max-nodes takes a positive count");
      limits.maxNodes = static_cast<size_t>(*n);
    } else {
      return usage(("unknown or incomplete argument " + a).c_str());
    }
  }
  std::string problem;
  std::optional<capture::Capture> c = capture::capture(pid, limits, problem);
  if (!c) {
    std::fprintf(stderr, "capture: %s\n", problem.c_str());
    return 1;
  }
  std::string text = capture::toScenario(*c, redact);
  if (!c->trusted) std::fprintf(stderr, "capture: accessibility is not permitted: only the workspace was captured\n");
  if (!c->truncatedBy.empty())
    std::fprintf(stderr, "capture: cut short by the %s limit: %zu of %zu elements not read\n",
                 c->truncatedBy == "time" ? "time" : "element", c->unread, c->nodes.size());
  if (out.empty()) return writeAll(stdout, text) && std::fflush(stdout) == 0 ? 0 : 1;
  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "capture: cannot write %s: %s\n", out.c_str(), std::strerror(errno));
    return 1;
  }
  bool ok = writeAll(f, text);
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "capture: cannot write %s\n", out.c_str());
    return 1;
  }
  std::fprintf(stderr, "capture: %zu elements of pid %d in %lld ms -> %s\n", c->nodes.size(), static_cast<int>(c->target),
               static_cast<long long>(c->ms), out.c_str());
  return 0;
}
