// Syntax-check stand-in for <AppKit/AppKit.h> (with the Foundation parts it
// brings): the classes, properties and methods the macOS backend uses, names
// and signatures written from Apple's public documentation (see
// CoreFoundation/CoreFoundation.h here), each with the first macOS version
// Apple documents for it. Objective-C++ only.
#pragma once

#include <ApplicationServices/ApplicationServices.h>
#include <sys/types.h>

typedef bool BOOL;
#define YES true
#define NO false
typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef double NSTimeInterval;
typedef CGRect NSRect;

// Inline functions in Foundation: no availability of their own.
extern "C" {
CFTypeRef CFBridgingRetain(id X);
id CFBridgingRelease(CFTypeRef X);
}

__attribute__((objc_root_class))
@interface NSObject
+ (instancetype)alloc;
- (instancetype)init;
@end

@interface NSString : NSObject
@end

@interface NSArray<__covariant ObjectType> : NSObject
@property(readonly) NSUInteger count;
- (ObjectType)objectAtIndex:(NSUInteger)index;
@end

typedef NSString* NSRunLoopMode;
extern "C" NSRunLoopMode const NSDefaultRunLoopMode API_AVAILABLE(macos(10.0));
extern "C" NSRunLoopMode const NSRunLoopCommonModes API_AVAILABLE(macos(10.5));

@interface NSTimer : NSObject
+ (NSTimer*)timerWithTimeInterval:(NSTimeInterval)interval
                          repeats:(BOOL)repeats
                            block:(void (^)(NSTimer* timer))block API_AVAILABLE(macos(10.12));
@end

@interface NSRunLoop : NSObject
@property(class, readonly, strong) NSRunLoop* currentRunLoop API_AVAILABLE(macos(10.0));
- (void)run API_AVAILABLE(macos(10.0));
- (void)addTimer:(NSTimer*)timer forMode:(NSRunLoopMode)mode API_AVAILABLE(macos(10.0));
@end

enum NSApplicationActivationPolicy : NSInteger {
  NSApplicationActivationPolicyRegular API_AVAILABLE(macos(10.6)) = 0,
  NSApplicationActivationPolicyAccessory API_AVAILABLE(macos(10.6)) = 1,
  NSApplicationActivationPolicyProhibited API_AVAILABLE(macos(10.6)) = 2,
};

API_AVAILABLE(macos(10.6))
@interface NSRunningApplication : NSObject
@property(readonly) pid_t processIdentifier;
@property(readonly, copy) NSString* localizedName;
@property(readonly, copy) NSString* bundleIdentifier;
@property(readonly) NSApplicationActivationPolicy activationPolicy;
@property(readonly, getter=isActive) BOOL active;
@property(readonly, getter=isTerminated) BOOL terminated;
+ (instancetype)runningApplicationWithProcessIdentifier:(pid_t)pid;
@end

@interface NSWorkspace : NSObject
@property(class, readonly, strong) NSWorkspace* sharedWorkspace API_AVAILABLE(macos(10.0));
@property(readonly, strong) NSRunningApplication* frontmostApplication API_AVAILABLE(macos(10.7));
@property(readonly, copy) NSArray<NSRunningApplication*>* runningApplications API_AVAILABLE(macos(10.6));
@end

@interface NSScreen : NSObject
@property(class, readonly, strong) NSScreen* mainScreen API_AVAILABLE(macos(10.0));
@property(readonly) NSRect frame API_AVAILABLE(macos(10.0));
@property(readonly) CGFloat backingScaleFactor API_AVAILABLE(macos(10.7));
@end

typedef unsigned long long NSEventMask;
enum : NSEventMask {
  NSEventMaskLeftMouseDown API_AVAILABLE(macos(10.12)) = 1ULL << 1,
  NSEventMaskRightMouseDown API_AVAILABLE(macos(10.12)) = 1ULL << 3,
  NSEventMaskKeyDown API_AVAILABLE(macos(10.12)) = 1ULL << 10,
  NSEventMaskOtherMouseDown API_AVAILABLE(macos(10.12)) = 1ULL << 25,
};

@interface NSEvent : NSObject
@property(readonly) CGEventRef CGEvent API_AVAILABLE(macos(10.5));
+ (id)addGlobalMonitorForEventsMatchingMask:(NSEventMask)mask
                                   handler:(void (^)(NSEvent* event))block API_AVAILABLE(macos(10.6));
+ (void)removeMonitor:(id)eventMonitor API_AVAILABLE(macos(10.6));
@end

@interface NSApplication : NSObject
@property(class, readonly, strong) NSApplication* sharedApplication API_AVAILABLE(macos(10.0));
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy API_AVAILABLE(macos(10.6));
- (void)run API_AVAILABLE(macos(10.0));
@end

extern "C" NSApplication* NSApp API_AVAILABLE(macos(10.0));
