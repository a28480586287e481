// The run loop, repeating timers, listen-only event taps and the global
// monitor, for the backends whose events are records of their own (the
// simulated desktop, Linux). A backend defines the platform layer's names
// over one Loop, made with its clock, and feeds it input from sources:
// file descriptors that are read when they can be (a display connection,
// input devices), or a script of events at times known in advance.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "clock.h"
#include "platform.h"

struct CGEventTapProxyImpl {
  CFMachPortImpl* tap = nullptr;
};

struct CFMachPortImpl {
  CGEventMask mask = 0;
  CGEventTapCallBack callback = nullptr;
  void* userInfo = nullptr;
  bool enabled = true;  // taps are enabled when created
  CGEventTapProxyImpl proxy;
};

struct CFRunLoopSourceImpl {
  CFMachPortRef port;
};

struct NSEventMonitorImpl {
  NSEventMask mask = 0;
  std::function<void(const CGEventRef&)> handler;
};

namespace runloop {

// Input read from a file descriptor once it can be read. `buffered` says
// that input was read into memory already (a client library's queue),
// which poll(2) cannot see; `read` takes what there is and delivers it.
struct FdSource {
  int fd = -1;
  std::function<bool()> buffered;  // may be empty
  std::function<void()> read;
};

// Input whose times are known in advance: the time of the next event, and
// its delivery. At equal times its events come before the timers.
struct ScriptSource {
  std::function<std::optional<uint64_t>()> nextAtNs;
  std::function<void()> fire;
};

// Whether an event type is in a mask (types of 64 and more are in none).
bool inMask(uint64_t mask, CGEventType type);

// The two types by which the system tells a tap it was disabled.
bool disablesTaps(CGEventType type);

class Loop {
 public:
  explicit Loop(Clock& clock) : clock_(clock) {}

  Clock& clock() { return clock_; }

  CFMachPortRef createTap(CGEventMask mask, CGEventTapCallBack callback, void* userInfo);
  static void enableTap(const CFMachPortRef& tap, bool enable);
  static CFRunLoopSourceRef sourceOf(const CFMachPortRef& port);
  void addSource(const CFRunLoopSourceRef& source);
  // As NSTimer does, a non-positive interval becomes 0.1 ms.
  void addTimer(double intervalSeconds, std::function<void()> block);
  NSEventMonitorRef addMonitor(NSEventMask mask, std::function<void(const CGEventRef&)> handler);

  void addFdSource(FdSource source);
  void removeFdSource(int fd);
  void setScript(ScriptSource script) { script_ = std::move(script); }

  // Hands an event to the enabled taps whose mask has its type, each a copy
  // of its own (`copy` makes one), then to the monitors unless `toMonitors`
  // is false (an event sent to the program itself). A tap-disabled notice
  // goes to every enabled tap whatever its mask, disables it, and goes to
  // no monitor. Listen-only: what a callback returns changes nothing.
  void deliver(CGEventType type, const std::function<CGEventRef()>& copy, bool toMonitors = true);

  // Ends run() once the callback or block that asked has returned.
  void stop() { stopped_ = true; }

  // Runs the script's events and the timers in time order, reading the
  // descriptors whenever they have input, until stop(), or until `endNs`
  // when given (the time is then moved to it). A loop with no tap source,
  // timer or monitor returns at once.
  void run(std::optional<uint64_t> endNs = std::nullopt);

 private:
  struct Timer {
    uint64_t intervalNs = 0;
    uint64_t fireAtNs = 0;
    std::function<void()> block;
  };

  bool readBuffered();
  bool waitAndRead(uint64_t deadlineNs);

  Clock& clock_;
  std::vector<CFRunLoopSourceRef> sources_;
  std::vector<Timer> timers_;
  std::vector<NSEventMonitorRef> monitors_;  // installed monitors live as long as the process
  std::vector<FdSource> fds_;
  std::optional<ScriptSource> script_;
  bool stopped_ = false;
};

}  // namespace runloop
