// The command handlers of fieldwright, reached from the dispatcher in
// main.cpp once the arguments (and standard input) are valid. Each prints
// its answer line and returns the exit status, or ends the run through
// failError.
#pragma once

#include <cstdint>
#include <string>

#include "request.h"

namespace fieldwright {

constexpr size_t readValueMaxCharacters = 400;
constexpr uint32_t recheckDelayMicros = 120000;
constexpr uint32_t settleDelayMicros = 60000;
constexpr size_t elementTextMaxCharacters = 80;
constexpr size_t valueAfterEdgeCharacters = 80;

// Set right before the run's first write to any element: a run that fails
// after it says that a write was issued.
inline bool mutationBegun = false;

int runRead(bool full);
int runGuardedReplace(GuardRequest request);
int runSetRange(int64_t location, int64_t length);
int runReplaceSel(int64_t location, int64_t length, std::string text);
int runBounds(int64_t location, int64_t length);
int runScreenInfo();
int runElementAt(float x, float y);

}  // namespace fieldwright
