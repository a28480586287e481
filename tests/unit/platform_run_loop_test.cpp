// The run loop below the simulator and linux (platform/shared/run_loop.h):
// time order on a clock of the test's own, and on the monotonic clock the
// descriptors it waits on, input buffered beyond poll's sight, taps
// disabled by the system, the end by stop().
#include "run_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Virtual time: a wait moves the time to its deadline.
struct StepClock final : runloop::Clock {
  uint64_t now = 0;
  uint64_t nowNs() override { return now; }
  void wait(uint64_t deadlineNs, std::vector<pollfd>&) override {
    if (deadlineNs != runloop::kNoDeadline && deadlineNs > now) now = deadlineNs;
  }
};

std::vector<std::string>* gLog = nullptr;

CGEventRef logTap(CGEventTapProxy, CGEventType type, CGEventRef event, void*) {
  gLog->push_back("tap " + std::to_string(type));
  return event;
}

// The loop only hands events on: the records are the backend's (none here).
CGEventRef fresh() { return nullptr; }

TEST(RunLoop, ScriptAndTimersInTimeOrderUntilTheEnd) {
  StepClock clock;
  runloop::Loop loop(clock);
  std::vector<std::string> log;
  gLog = &log;
  CFMachPortRef tap = loop.createTap(1u << kCGEventKeyDown, logTap, nullptr);
  loop.addSource(runloop::Loop::sourceOf(tap));
  loop.addTimer(0.010, [&] { log.push_back("timer " + std::to_string(clock.now / 1000000)); });
  std::vector<uint64_t> script = {10'000'000, 25'000'000};  // an event at 10 ms (with the timer), one at 25
  size_t next = 0;
  loop.setScript({[&]() -> std::optional<uint64_t> {
                    if (next >= script.size()) return std::nullopt;
                    return script[next];
                  },
                  [&] {
                    ++next;
                    log.push_back("event " + std::to_string(clock.now / 1000000));
                    loop.deliver(kCGEventKeyDown, fresh);
                  }});
  loop.run(30'000'000);
  EXPECT_EQ(log, (std::vector<std::string>{"event 10", "tap 10", "timer 10", "timer 20", "event 25", "tap 10",
                                           "timer 30"}));
  EXPECT_EQ(clock.now, 30'000'000u);
}

TEST(RunLoop, ADisabledNoticeGoesToEveryEnabledTapOnceAndToNoMonitor) {
  StepClock clock;
  runloop::Loop loop(clock);
  std::vector<std::string> log;
  gLog = &log;
  CFMachPortRef keys = loop.createTap(1u << kCGEventKeyDown, logTap, nullptr);
  CFMachPortRef none = loop.createTap(0, logTap, nullptr);
  loop.addSource(runloop::Loop::sourceOf(keys));
  loop.addSource(runloop::Loop::sourceOf(none));
  loop.addSource(runloop::Loop::sourceOf(none));  // added twice: one source
  NSEventMonitorRef m = loop.addMonitor(~0ull, [&](const CGEventRef&) { log.push_back("monitor"); });
  ASSERT_TRUE(m);
  loop.deliver(kCGEventTapDisabledByTimeout, fresh);
  loop.deliver(kCGEventKeyDown, fresh);  // the taps are disabled now
  loop.deliver(kCGEventKeyDown, fresh, false);  // sent to the program itself: no monitor
  EXPECT_EQ(log, (std::vector<std::string>{"tap 4294967294", "tap 4294967294", "monitor"}));
  EXPECT_FALSE(keys->enabled);
}

TEST(RunLoop, DescriptorsAreReadWhenTheyHaveInputAndStopEndsTheLoop) {
  runloop::Loop loop(runloop::monotonicClock());
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string got;
  int buffered = 0;  // input "read in already" the first time it is asked
  loop.addMonitor(1, [](const CGEventRef&) {});
  loop.addFdSource({fds[0], [&] { return buffered++ == 0; },
                    [&] {
                      if (buffered == 1) {  // the buffered read comes first, before any input
                        got += "[buffered]";
                        return;
                      }
                      char c = 0;
                      if (read(fds[0], &c, 1) == 1) got += c;
                      if (c == 'z') loop.stop();
                    }});
  int ticks = 0;
  loop.addTimer(0.005, [&] {
    const char* text = ++ticks == 1 ? "a" : ticks == 2 ? "z" : "";
    if (*text) {
      ASSERT_EQ(write(fds[1], text, 1), 1);
    }
  });
  uint64_t start = runloop::monotonicNowNs();
  loop.run();
  uint64_t took = runloop::monotonicNowNs() - start;
  EXPECT_EQ(got, "[buffered]az");
  EXPECT_EQ(ticks, 2);
  EXPECT_GE(took, 10'000'000u);   // two timer periods
  EXPECT_LT(took, 1'000'000'000u);  // woken by the input, not a poll timeout
  loop.removeFdSource(fds[0]);
  close(fds[0]);
  close(fds[1]);
}

TEST(RunLoop, NothingToRunReturnsAtOnce) {
  StepClock clock;
  runloop::Loop loop(clock);
  loop.addFdSource({0, nullptr, [] {}});  // a descriptor alone is no work
  loop.run();
  EXPECT_EQ(clock.now, 0u);
}

TEST(RunLoop, PollTimeouts) {
  EXPECT_EQ(runloop::pollTimeoutMs(100, runloop::kNoDeadline), -1);
  EXPECT_EQ(runloop::pollTimeoutMs(100, 100), 0);
  EXPECT_EQ(runloop::pollTimeoutMs(100, 50), 0);
  EXPECT_EQ(runloop::pollTimeoutMs(0, 1), 1);  // rounded up: never early
  EXPECT_EQ(runloop::pollTimeoutMs(0, 2'000'000), 2);
  EXPECT_EQ(runloop::pollTimeoutMs(0, 3'600'000'000'000), 60000);
}

}  // namespace
