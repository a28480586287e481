// glibc's <inttypes.h> in the availability check (tests/apple), with the
// printf and scanf formats of Darwin's 64-bit types (long long there).
#include_next <inttypes.h>
#ifndef DESKHAND_DARWIN_INTTYPES
#define DESKHAND_DARWIN_INTTYPES
#undef PRId64
#undef PRIi64
#undef PRIo64
#undef PRIu64
#undef PRIx64
#undef PRIX64
#undef SCNd64
#undef SCNi64
#undef SCNo64
#undef SCNu64
#undef SCNx64
#define PRId64 "lld"
#define PRIi64 "lli"
#define PRIo64 "llo"
#define PRIu64 "llu"
#define PRIx64 "llx"
#define PRIX64 "llX"
#define SCNd64 "lld"
#define SCNi64 "lli"
#define SCNo64 "llo"
#define SCNu64 "llu"
#define SCNx64 "llx"
#endif
