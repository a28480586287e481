// The simulated desktop as the double of Apple's interfaces sees it: the
// simulator's platform calls in plain types. The simulator defines the same
// names as the macOS backend's platform layer, so it is linked into a shared
// library of its own (libdeskhand_simdesk) whose only visible names are these;
// the double asks it for state, the virtual clock and the journal.
//
// Handles are the simulator's own objects (elements, applications, events,
// taps, run-loop sources) held opaquely; values cross as the bridge's Value,
// with an element entry holding a Handle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge.h"

namespace desk {

using Handle = std::shared_ptr<const void>;
using native::Value;

// Accessibility
bool trusted();
Handle createApplication(int32_t pid);
Handle createSystemWide();
bool equal(const Handle& a, const Handle& b);
int32_t copyAttribute(const Handle& element, const std::string& name, std::optional<Value>* value);
int32_t copyMultiple(const Handle& element, const std::vector<std::string>& names, uint32_t options,
                     std::optional<Value>* values);
int32_t copyParameterized(const Handle& element, const std::string& name, const Value& parameter,
                          std::optional<Value>* value);
int32_t setAttribute(const Handle& element, const std::string& name, const Value& value);
int32_t isSettable(const Handle& element, const std::string& name, bool* settable);
int32_t elementAtPosition(const Handle& application, float x, float y, Handle* element);
int32_t getPid(const Handle& element, int32_t* pid);
int32_t performAction(const Handle& element, const std::string& action);
int32_t setMessagingTimeout(const Handle& element, float seconds);

// Workspace and screen
Handle frontmost();
std::vector<Handle> running();
Handle applicationWithPid(int32_t pid);
int32_t applicationPid(const Handle& app);
std::optional<std::string> applicationName(const Handle& app);
std::optional<std::string> applicationBundleId(const Handle& app);
int applicationPolicy(const Handle& app);
bool applicationIsActive(const Handle& app);
std::optional<native::Screen> mainScreen();

// Events
Handle eventSourceCreate(int32_t state);
Handle keyboardEventCreate(const Handle& source, uint16_t key, bool keyDown);
void eventSetFlags(const Handle& event, uint64_t flags);
uint64_t eventGetFlags(const Handle& event);
uint32_t eventGetType(const Handle& event);
int64_t eventGetIntegerField(const Handle& event, uint32_t field);
void eventPost(uint32_t tap, const Handle& event);
void eventPostToPid(int32_t pid, const Handle& event);
double secondsSinceLastEvent(int32_t state, uint32_t type);
bool keyState(int32_t state, uint16_t key);
uint64_t flagsState(int32_t state);
bool preflightListenAccess();
std::optional<Value> sessionDictionary();

// Taps, the run loop, timers and the global monitor. A tap's handler gets
// the event type and the event, and answers the event to pass on (or null).
using TapHandler = std::function<Handle(uint32_t type, const Handle& event)>;
Handle tapCreate(uint32_t location, uint32_t placement, uint32_t options, uint64_t mask, TapHandler handler);
void tapEnable(const Handle& tap, bool enable);
Handle tapRunLoopSource(const Handle& tap);
void runLoopAddSource(const Handle& source);
void scheduleRepeatingTimer(double seconds, std::function<void()> block);
void runLoopRun();
Handle addGlobalMonitor(uint64_t mask, std::function<void(const Handle& event)> handler);

// The virtual clock
uint64_t monotonicNanos();
double wallClockSeconds();
void sleepMicros(uint32_t micros);

}  // namespace desk
