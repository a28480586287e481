#include "tapwatch.h"

// Arguments, if any, are ignored.
int main() { return tapwatch::run(); }
