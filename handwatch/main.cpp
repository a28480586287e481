#include "handwatch.h"

int main(int argc, char** argv) {
  return handwatch::run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
