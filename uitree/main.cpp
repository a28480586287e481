#include "uitree.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return uitree::run(args);
}
