// AppKit and Foundation: workspace, running applications, the main screen,
// timers, the run loop and the global event monitor. Compiled with ARC;
// objects handed to the bridge are retained with CFBridgingRetain and
// released by the Object's CFRelease.
#import <AppKit/AppKit.h>

#include "native_cf.h"

namespace native {

namespace {

bool insideRunLoop = false;  // set while runLoopRun runs
bool applicationReady = false;

// NSRunningApplication and NSWorkspace keep what they last learned until
// the main run loop turns in a common mode. A program that is not running
// its run loop turns it once, without waiting, so that each question gets
// the platform's answer at the moment it is asked. Inside the run loop the
// updates arrive by themselves, and a nested turn would re-enter callbacks.
void refresh() {
  if (insideRunLoop) return;
  // Each turn handles one pending source; a few turns take what is queued,
  // and the bound keeps a source that never stops firing from holding us.
  for (int turn = 0; turn < 16; ++turn)
    if (CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true) != kCFRunLoopRunHandledSource) break;
}

// A global monitor delivers only to a process that has an NSApplication,
// whose event loop then runs. The accessory policy keeps it out of the Dock
// and the application switcher.
void ensureApplication() {
  if (applicationReady) return;
  applicationReady = true;
  [NSApplication sharedApplication];
  [NSApp setActivationPolicy:NSApplicationActivationPolicyAccessory];
}

NSRunningApplication* applicationOf(const Object& app) {
  return (__bridge NSRunningApplication*)app.get();
}

Object hold(id object) {
  if (!object) return nullptr;
  return adopt(CFBridgingRetain(object));
}

std::optional<std::string> text(NSString* string) {
  if (!string) return std::nullopt;
  return readString((__bridge CFStringRef)string);
}

}  // namespace

Object workspaceFrontmost() {
  @autoreleasepool {
    refresh();
    return hold([[NSWorkspace sharedWorkspace] frontmostApplication]);
  }
}

std::vector<Object> workspaceRunning() {
  @autoreleasepool {
    refresh();
    NSArray<NSRunningApplication*>* apps = [[NSWorkspace sharedWorkspace] runningApplications];
    std::vector<Object> out;
    out.reserve(apps.count);
    for (NSUInteger i = 0; i < apps.count; ++i) out.push_back(hold([apps objectAtIndex:i]));
    return out;
  }
}

Object applicationWithPid(int32_t pid) {
  @autoreleasepool {
    refresh();
    return hold([NSRunningApplication runningApplicationWithProcessIdentifier:pid]);
  }
}

int32_t applicationPid(const Object& app) {
  return app ? applicationOf(app).processIdentifier : -1;
}

std::optional<std::string> applicationName(const Object& app) {
  if (!app) return std::nullopt;
  @autoreleasepool {
    refresh();
    return text(applicationOf(app).localizedName);
  }
}

std::optional<std::string> applicationBundleId(const Object& app) {
  if (!app) return std::nullopt;
  @autoreleasepool {
    return text(applicationOf(app).bundleIdentifier);
  }
}

int applicationPolicy(const Object& app) {
  if (!app) return static_cast<int>(NSApplicationActivationPolicyProhibited);
  @autoreleasepool {
    refresh();
    return static_cast<int>(applicationOf(app).activationPolicy);
  }
}

bool applicationIsActive(const Object& app) {
  if (!app) return false;
  @autoreleasepool {
    refresh();
    NSRunningApplication* a = applicationOf(app);
    return !a.terminated && a.active;
  }
}

std::optional<Screen> mainScreen() {
  @autoreleasepool {
    NSScreen* screen = [NSScreen mainScreen];
    if (!screen) return std::nullopt;
    NSRect frame = screen.frame;
    Screen out;
    out.x = frame.origin.x;
    out.y = frame.origin.y;
    out.width = frame.size.width;
    out.height = frame.size.height;
    out.scale = screen.backingScaleFactor;
    return out;
  }
}

void scheduleRepeatingTimer(double seconds, std::function<void()> block) {
  @autoreleasepool {
    NSTimer* timer = [NSTimer timerWithTimeInterval:seconds
                                            repeats:YES
                                              block:^(NSTimer*) {
                                                @autoreleasepool {
                                                  block();
                                                }
                                              }];
    [[NSRunLoop currentRunLoop] addTimer:timer forMode:NSRunLoopCommonModes];
  }
}

void runLoopRun() {
  insideRunLoop = true;
  @autoreleasepool {
    // With a global monitor the application's event loop must run: it is
    // what hands the monitor its events. It runs the same run loop, so taps
    // and timers are served as well.
    if (applicationReady)
      [NSApp run];
    else
      [[NSRunLoop currentRunLoop] run];
  }
  insideRunLoop = false;
}

Object addGlobalMonitor(uint64_t mask, std::function<void(const Object& cgEvent)> handler) {
  if (!handler) return nullptr;
  @autoreleasepool {
    ensureApplication();
    id monitor = [NSEvent addGlobalMonitorForEventsMatchingMask:static_cast<NSEventMask>(mask)
                                                        handler:^(NSEvent* event) {
                                                          @autoreleasepool {
                                                            // Owned by the NSEvent: retained
                                                            // for as long as the handler
                                                            // holds it.
                                                            handler(retain(event.CGEvent));
                                                          }
                                                        }];
    if (!monitor) return nullptr;
    return Object(CFBridgingRetain(monitor), [](const void* ref) {
      id held = CFBridgingRelease(ref);
      [NSEvent removeMonitor:held];
    });
  }
}

}  // namespace native
