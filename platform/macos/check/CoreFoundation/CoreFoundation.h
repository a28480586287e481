// Syntax-check stand-in for <CoreFoundation/CoreFoundation.h>: the names and
// signatures of the CoreFoundation functions and types the macOS backend
// uses, written from Apple's public documentation. Not an SDK header and not
// an implementation: it lets clang check the backend's code on a host
// without the SDK (platform/macos/check/syntax_check.cmake). It declares the
// names at global scope, as the real header does, so a file that includes
// it together with common/platform.h fails the check. Each declaration
// carries the first macOS version Apple documents for it (API_AVAILABLE,
// os/availability.h here), which the availability check (tests/apple)
// holds against the deployment target.
#pragma once

#include <os/availability.h>
#include <stdint.h>

// Declares the basic object model that the other framework headers here build on: scalar typedefs,
// opaque reference types, and the functions that create, inspect and release objects. Values
// arrive as an untyped CFTypeRef, are identified by comparing CFGetTypeID with a class's own
// GetTypeID function, and are then cast to the specific reference type. Ownership follows the
// function name: a reference from a Create or Copy function must be released by the caller, while
// one from a Get function is borrowed from its container. The run loop functions at the end
// deliver callbacks for a Mach port once its source has been added to a loop.
typedef unsigned char Boolean;
typedef uint8_t UInt8;
typedef uint16_t UInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef int64_t SInt64;
typedef uint16_t UniChar;
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef double CFTimeInterval;
typedef CFTimeInterval CFAbsoluteTime;

// Being a const void pointer, it accepts the object references below without a cast, but going
// back to a specific type needs an explicit one, so the type ID should be checked first.
typedef const void* CFTypeRef;
// Each reference points to its own incomplete struct, so the compiler rejects a CFArrayRef where a
// CFStringRef is expected.
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFString* CFStringRef;
typedef const struct __CFArray* CFArrayRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef const struct __CFNumber* CFNumberRef;
typedef const struct __CFBoolean* CFBooleanRef;
typedef const struct __CFURL* CFURLRef;
typedef const struct __CFAttributedString* CFAttributedStringRef;
typedef struct __CFMachPort* CFMachPortRef;
typedef struct __CFRunLoop* CFRunLoopRef;
typedef struct __CFRunLoopSource* CFRunLoopSourceRef;
typedef CFStringRef CFRunLoopMode;

// For strings both fields count UTF-16 units, not characters or bytes: a character outside the
// basic plane takes a length of 2.
typedef struct {
  CFIndex location;
  CFIndex length;
} CFRange;

typedef UInt32 CFStringEncoding;
enum { kCFStringEncodingUTF8 = 0x08000100 };

// The type tells the number functions how wide the memory behind valuePtr is, so it must match the
// variable: kCFNumberSInt64Type goes with an int64_t, kCFNumberDoubleType with a double.
enum CFNumberType : CFIndex {
  kCFNumberSInt32Type = 3,
  kCFNumberSInt64Type = 4,
  kCFNumberFloat64Type = 6,
  kCFNumberDoubleType = 13,
};

// The results start at 1, so a zero is none of them.
enum CFRunLoopRunResult : SInt32 {
  kCFRunLoopRunFinished = 1,
  kCFRunLoopRunStopped = 2,
  kCFRunLoopRunTimedOut = 3,
  kCFRunLoopRunHandledSource = 4,
};

// These structs stay incomplete, so code can only pass the address of the constants below and
// cannot build its own callback tables.
typedef struct CFArrayCallBacks CFArrayCallBacks;
typedef struct CFDictionaryKeyCallBacks CFDictionaryKeyCallBacks;
typedef struct CFDictionaryValueCallBacks CFDictionaryValueCallBacks;

extern "C" {

extern const CFAllocatorRef kCFAllocatorDefault API_AVAILABLE(macos(10.0));
extern const CFBooleanRef kCFBooleanTrue API_AVAILABLE(macos(10.0));
extern const CFBooleanRef kCFBooleanFalse API_AVAILABLE(macos(10.0));
// An array created with these callbacks retains its items and releases them when it is destroyed,
// so the creator can release its own references right after CFArrayCreate. Passing NULL callbacks
// instead stores bare pointers with no ownership.
extern const CFArrayCallBacks kCFTypeArrayCallBacks API_AVAILABLE(macos(10.0));
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks API_AVAILABLE(macos(10.0));
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks API_AVAILABLE(macos(10.0));
extern const CFRunLoopMode kCFRunLoopDefaultMode API_AVAILABLE(macos(10.0));
extern const CFRunLoopMode kCFRunLoopCommonModes API_AVAILABLE(macos(10.0));

// Returns the same reference it was given; each retain has to be balanced by one CFRelease.
CFTypeRef CFRetain(CFTypeRef cf) API_AVAILABLE(macos(10.0));
void CFRelease(CFTypeRef cf) API_AVAILABLE(macos(10.0));
Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2) API_AVAILABLE(macos(10.0));
CFTypeID CFGetTypeID(CFTypeRef cf) API_AVAILABLE(macos(10.0));

CFRange CFRangeMake(CFIndex loc, CFIndex len);

CFTypeID CFStringGetTypeID(void) API_AVAILABLE(macos(10.0));
CFIndex CFStringGetLength(CFStringRef theString) API_AVAILABLE(macos(10.0));
// The return value counts the UTF-16 units converted, while usedBufLen receives the bytes
// produced, and the two differ outside ASCII: "é" as one unit gives 2 bytes in UTF-8. A NULL
// buffer only measures. With lossByte 0 the conversion stops at the first character it cannot
// convert, so a return value below range.length means an incomplete result.
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen,
                         CFIndex* usedBufLen) API_AVAILABLE(macos(10.0));
// The buffer must hold range.length units; no terminator is added.
void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer) API_AVAILABLE(macos(10.0));
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars)
    API_AVAILABLE(macos(10.0));

CFTypeID CFNumberGetTypeID(void) API_AVAILABLE(macos(10.0));
Boolean CFNumberIsFloatType(CFNumberRef number) API_AVAILABLE(macos(10.0));
// Returns false when the stored number does not fit the requested type exactly, though an
// approximate value is still written.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) API_AVAILABLE(macos(10.0));
CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType theType, const void* valuePtr)
    API_AVAILABLE(macos(10.0));

CFTypeID CFBooleanGetTypeID(void) API_AVAILABLE(macos(10.0));
Boolean CFBooleanGetValue(CFBooleanRef boolean) API_AVAILABLE(macos(10.0));

CFTypeID CFArrayGetTypeID(void) API_AVAILABLE(macos(10.0));
CFIndex CFArrayGetCount(CFArrayRef theArray) API_AVAILABLE(macos(10.0));
// The item is borrowed from the array, so it must be retained to outlive it, and idx must lie
// between 0 and the count minus 1.
const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx) API_AVAILABLE(macos(10.0));
CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks) API_AVAILABLE(macos(10.0));

CFTypeID CFDictionaryGetTypeID(void) API_AVAILABLE(macos(10.0));
CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) API_AVAILABLE(macos(10.0));
// Both buffers need room for CFDictionaryGetCount entries, and entry i of keys pairs with entry i
// of values.
void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values)
    API_AVAILABLE(macos(10.0));
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys, const void** values,
                                   CFIndex numValues, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks)
                                       API_AVAILABLE(macos(10.0));

CFTypeID CFURLGetTypeID(void) API_AVAILABLE(macos(10.0));
CFStringRef CFURLGetString(CFURLRef anURL) API_AVAILABLE(macos(10.0));
CFURLRef CFURLCopyAbsoluteURL(CFURLRef relativeURL) API_AVAILABLE(macos(10.0));
CFURLRef CFURLCreateWithString(CFAllocatorRef allocator, CFStringRef URLString, CFURLRef baseURL)
    API_AVAILABLE(macos(10.0));

CFTypeID CFAttributedStringGetTypeID(void) API_AVAILABLE(macos(10.4));
CFStringRef CFAttributedStringGetString(CFAttributedStringRef aStr) API_AVAILABLE(macos(10.4));
CFAttributedStringRef CFAttributedStringCreate(CFAllocatorRef alloc, CFStringRef str, CFDictionaryRef attributes)
    API_AVAILABLE(macos(10.4));

CFRunLoopRef CFRunLoopGetCurrent(void) API_AVAILABLE(macos(10.0));
void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode)
    API_AVAILABLE(macos(10.0));
// With seconds at 0 the loop makes a single pass and returns without waiting.
CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds,
                                      Boolean returnAfterSourceHandled) API_AVAILABLE(macos(10.0));
// The caller owns the source, and nothing is delivered until CFRunLoopAddSource attaches it to a
// loop that runs in the given mode.
CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef allocator, CFMachPortRef port, CFIndex order)
    API_AVAILABLE(macos(10.0));
void CFMachPortInvalidate(CFMachPortRef port) API_AVAILABLE(macos(10.0));

}  // extern "C"
