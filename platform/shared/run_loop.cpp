#include "run_loop.h"

#include <algorithm>
#include <cmath>

namespace runloop {

bool inMask(uint64_t mask, CGEventType type) { return type < 64 && ((mask >> type) & 1) != 0; }

bool disablesTaps(CGEventType type) {
  return type == kCGEventTapDisabledByTimeout || type == kCGEventTapDisabledByUserInput;
}

CFMachPortRef Loop::createTap(CGEventMask mask, CGEventTapCallBack callback, void* userInfo) {
  if (!callback) return nullptr;
  auto tap = std::make_shared<CFMachPortImpl>();
  tap->mask = mask;
  tap->callback = callback;
  tap->userInfo = userInfo;
  tap->proxy.tap = tap.get();
  return tap;
}

void Loop::enableTap(const CFMachPortRef& tap, bool enable) {
  if (tap) tap->enabled = enable;
}

CFRunLoopSourceRef Loop::sourceOf(const CFMachPortRef& port) {
  if (!port) return nullptr;
  auto source = std::make_shared<CFRunLoopSourceImpl>();
  source->port = port;
  return source;
}

void Loop::addSource(const CFRunLoopSourceRef& source) {
  if (!source) return;
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void Loop::addTimer(double intervalSeconds, std::function<void()> block) {
  if (!(intervalSeconds > 0)) intervalSeconds = 0.0001;
  auto interval = static_cast<uint64_t>(std::llround(std::min(intervalSeconds, 1e9) * 1e9));
  if (interval == 0) interval = 1;
  timers_.push_back({interval, clock_.nowNs() + interval, std::move(block)});
}

NSEventMonitorRef Loop::addMonitor(NSEventMask mask, std::function<void(const CGEventRef&)> handler) {
  if (!handler) return nullptr;
  auto monitor = std::make_shared<NSEventMonitorImpl>();
  monitor->mask = mask;
  monitor->handler = std::move(handler);
  monitors_.push_back(monitor);
  return monitor;
}

void Loop::addFdSource(FdSource source) {
  removeFdSource(source.fd);
  fds_.push_back(std::move(source));
}

void Loop::removeFdSource(int fd) {
  fds_.erase(std::remove_if(fds_.begin(), fds_.end(), [fd](const FdSource& s) { return s.fd == fd; }),
             fds_.end());
}

void Loop::deliver(CGEventType type, const std::function<CGEventRef()>& copy, bool toMonitors) {
  // Copies of the lists: a callback may add sources or monitors while we
  // walk them.
  std::vector<CFRunLoopSourceRef> sources = sources_;
  for (const CFRunLoopSourceRef& source : sources) {
    CFMachPortImpl& tap = *source->port;
    if (!tap.enabled) continue;
    if (disablesTaps(type))
      tap.enabled = false;  // the system tells a tap it was disabled whatever its mask
    else if (!inMask(tap.mask, type))
      continue;
    tap.callback(&tap.proxy, type, copy(), tap.userInfo);
  }
  if (disablesTaps(type) || !toMonitors) return;
  std::vector<NSEventMonitorRef> monitors = monitors_;
  for (const NSEventMonitorRef& m : monitors)
    if (inMask(m->mask, type)) m->handler(copy());
}

// Reads the sources whose input is in memory already; false when none had any.
bool Loop::readBuffered() {
  std::vector<FdSource> fds = fds_;  // a read may add or remove sources
  bool any = false;
  for (const FdSource& s : fds) {
    if (stopped_) break;
    if (s.buffered && s.buffered()) {
      any = true;
      s.read();
    }
  }
  return any;
}

// Waits for the deadline or input, and reads the descriptors that have
// some; false when none was read.
bool Loop::waitAndRead(uint64_t deadlineNs) {
  std::vector<FdSource> fds = fds_;
  std::vector<pollfd> polled;
  for (const FdSource& s : fds) polled.push_back({s.fd, POLLIN, 0});
  clock_.wait(deadlineNs, polled);
  bool any = false;
  for (size_t i = 0; i < fds.size() && !stopped_; ++i) {
    if (!polled[i].revents) continue;
    any = true;
    fds[i].read();
  }
  return any;
}

void Loop::run(std::optional<uint64_t> endNs) {
  stopped_ = false;
  if (sources_.empty() && timers_.empty() && monitors_.empty()) return;
  const uint64_t limit = endNs ? *endNs : kNoDeadline;
  while (!stopped_) {
    uint64_t now = clock_.nowNs();
    std::optional<uint64_t> eventAt;
    if (script_)
      if (std::optional<uint64_t> t = script_->nextAtNs()) eventAt = std::max(*t, now);
    std::optional<size_t> timer;
    for (size_t i = 0; i < timers_.size(); ++i)
      if (!timer || timers_[i].fireAtNs < timers_[*timer].fireAtNs) timer = i;
    std::optional<uint64_t> timerAt;
    if (timer) timerAt = std::max(timers_[*timer].fireAtNs, now);
    bool eventFirst = eventAt && (!timerAt || *eventAt <= *timerAt);
    uint64_t at = eventFirst ? *eventAt : timerAt ? *timerAt : kNoDeadline;
    if (at <= now && at <= limit) {
      if (eventFirst) {
        script_->fire();
      } else {
        Timer& t = timers_[*timer];
        // The schedule is fixed; fires the block missed (a block that took
        // time) are skipped, as a repeating NSTimer does.
        t.fireAtNs += t.intervalNs;
        while (t.fireAtNs <= at) t.fireAtNs += t.intervalNs;
        std::function<void()> block = t.block;  // the block may schedule timers
        block();
      }
      continue;
    }
    // Nothing due: input first, then the wait for the next item or input.
    if (readBuffered()) continue;
    bool read = waitAndRead(std::min(at, limit));
    if (!read && at > limit && clock_.nowNs() >= limit) return;
  }
}

}  // namespace runloop
