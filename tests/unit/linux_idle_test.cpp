// The choice among a Wayland session's idle readings
// (platform/linux/session_idle.h): which reading answers, and when none
// can, NaN rather than a time nothing measured.
#include "session_idle.h"

#include <gtest/gtest.h>

#include <cmath>

using lnx::idle::Readings;
using lnx::idle::secondsFrom;

namespace {

// The rows subtract from this in microseconds, so kNow - 90'000'000 is 90 seconds ago.
constexpr uint64_t kNow = 1'700'000'000'000'000;  // µs of CLOCK_REALTIME
constexpr double kUnknown = -1;                      // the table's mark for NaN

struct Case {
  const char* what;
  Readings readings;
  double seconds;
};

// Readings are, in order, the compositor's idle seconds, logind's idle hint, the time since when
// it holds, and now. A usable compositor time wins; otherwise the answer needs a true hint and a
// time neither 0 nor after now: with NAN and kNow - 2'500'000 it is 2'500'000 / 1'000'000 = 2.5.
TEST(LinuxIdle, DecisionTable) {
  const Case cases[] = {
      {"nothing read", {std::nullopt, std::nullopt, std::nullopt, kNow}, kUnknown},
      {"the compositor's time", {12.5, std::nullopt, std::nullopt, kNow}, 12.5},
      {"the compositor's time of 0 (input right now)", {0.0, true, kNow - 9'000'000, kNow}, 0.0},
      {"the compositor before logind's hint", {3.0, true, kNow - 60'000'000, kNow}, 3.0},
      {"a compositor answer that is no time falls to the hint", {NAN, true, kNow - 2'500'000, kNow}, 2.5},
      {"a negative compositor time is no time", {-4.0, std::nullopt, std::nullopt, kNow}, kUnknown},
      {"logind: idle since a time", {std::nullopt, true, kNow - 90'000'000, kNow}, 90.0},
      {"logind: active, since a time: when the last input came is unknown",
       {std::nullopt, false, kNow - 90'000'000, kNow},
       kUnknown},
      {"logind: idle without a time", {std::nullopt, true, std::nullopt, kNow}, kUnknown},
      {"logind: idle since 0 (never set)", {std::nullopt, true, 0, kNow}, kUnknown},
      {"logind: idle since a time to come (clocks apart)", {std::nullopt, true, kNow + 1, kNow}, kUnknown},
      {"logind: idle since this very moment", {std::nullopt, true, kNow, kNow}, 0.0},
  };
  for (const Case& c : cases) {
    double got = secondsFrom(c.readings);
    // NaN equals nothing, itself included, so the table holds -1 for it and the check goes through
    // isnan. The mark can't clash with an answer, as no row expects a negative time.
    if (c.seconds == kUnknown)
      EXPECT_TRUE(std::isnan(got)) << c.what << ": " << got;
    else
      EXPECT_DOUBLE_EQ(got, c.seconds) << c.what;
  }
}

}  // namespace
