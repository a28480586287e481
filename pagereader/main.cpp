#include "pagereader.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return pagereader::run(args);
}
