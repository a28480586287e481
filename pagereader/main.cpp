#include "help.h"
#include "pagereader.h"

constexpr std::string_view kUsage =
    "usage: pagereader info\n"
    "       pagereader text [<url filter>]\n";

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (printedHelpOrVersion(args, "pagereader", kUsage)) return 0;
  return pagereader::run(args);
}
