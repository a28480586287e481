#include "handwatch.h"

#include "activity.h"
#include "chord.h"
#include "json_out.h"
#include "lines.h"

namespace handwatch {

namespace {

// Program-wide state, touched only on the main thread's run loop.
ChordState chord;
CGEventSourceStateID hotkeyStateSource = kCGEventSourceStateHIDSystemState;
CFMachPortRef hotkeyTap;
ActivityState activity;
CFMachPortRef inputTap;
CFRunLoopSourceRef source;

// One line in one write, at once: the host reads the lines as they come.
void emit(const std::optional<json>& line) {
  if (!line) return;
  if (auto text = serializeLine(*line)) writeStdoutNow(*text);
}

void emitReady() {
  emit(readyLine(CGSessionCopyCurrentDictionary(),
                 CGEventSourceSecondsSinceLastEventType(kCGEventSourceStateCombinedSessionState,
                                                        kCGEventMouseMoved)));
}

bool physicalControlOptionHeld() {
  auto down = [](CGKeyCode key) { return CGEventSourceKeyState(kCGEventSourceStateHIDSystemState, key); };
  return (down(59) || down(62)) && (down(58) || down(61));
}

CGEventRef hotkeyCallback(CGEventTapProxy, CGEventType type, CGEventRef event, void*) {
  if (isTapDisabled(type)) {
    if (hotkeyTap) CGEventTapEnable(hotkeyTap, true);
    emit(json{{"type", "tap_reenabled"}});
    return event;
  }
  emit(hotkeyEvent(chord, type, CGEventGetIntegerValueField(event, kCGEventSourceUnixProcessID),
                   CGEventGetFlags(event)));
  return event;
}

void pollHotkey() {
  bool held = chord.hotkeyAcceptSynthetic ? hasControlOption(CGEventSourceFlagsState(hotkeyStateSource))
                                          : physicalControlOptionHeld();
  emit(pollTick(chord, held));
}

CGEventRef inputCallback(CGEventTapProxy, CGEventType type, CGEventRef event, void*) {
  if (isTapDisabled(type)) {
    // Left disabled: the host learns that no more activity will be reported.
    emit(errorLine("input_monitor_disabled"));
    return event;
  }
  emit(inputEvent(activity, type, CGEventGetIntegerValueField(event, kCGEventSourceUnixProcessID),
                  CGEventGetIntegerValueField(event, kCGKeyboardEventKeycode),
                  CGEventGetIntegerValueField(event, kCGMouseEventButtonNumber)));
  return event;
}

int runHotkey(const Options& options) {
  hotkeyTap = CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionListenOnly,
                               hotkeyMask, hotkeyCallback, nullptr);
  if (!hotkeyTap) {
    emit(errorLine("hotkey_tap_unavailable"));
    return 3;
  }
  CFRunLoopAddSource(CFMachPortCreateRunLoopSource(hotkeyTap));
  CGEventTapEnable(hotkeyTap, true);
  if (!options.noPoll) NSTimerScheduleRepeating(pollIntervalSeconds, pollHotkey);
  emitReady();
  NSRunLoopRun();
  return 0;
}

int runActivity() {
  activity = {};
  inputTap = CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionListenOnly,
                              eventMask(types), inputCallback, nullptr);
  if (!inputTap) {
    emit(errorLine("input_monitor_unavailable"));
    return 3;
  }
  source = CFMachPortCreateRunLoopSource(inputTap);
  CFRunLoopAddSource(source);
  CGEventTapEnable(inputTap, true);
  emitReady();
  NSRunLoopRun();
  return 0;
}

}  // namespace

int run(const std::vector<std::string>& args) {
  if (!AXIsProcessTrusted() && !CGPreflightListenEventAccess()) {
    emit(errorLine("input_monitor_permission"));
    return 2;
  }
  Options options = parseOptions(args);
  chord = {};
  chord.hotkeyAcceptSynthetic = options.acceptSynthetic;
  chord.hotkeyIgnorePid = options.ignorePid;
  hotkeyStateSource = options.acceptSynthetic ? kCGEventSourceStateCombinedSessionState
                                              : kCGEventSourceStateHIDSystemState;
  hotkeyTap = nullptr;
  return options.hotkey ? runHotkey(options) : runActivity();
}

}  // namespace handwatch
