// glibc's <stdint.h> in the availability check (tests/apple), with the
// 64-bit constant macros of Darwin's, where they have the type long long.
#include_next <stdint.h>
#ifndef DESKHAND_DARWIN_STDINT
#define DESKHAND_DARWIN_STDINT
#undef __INT64_C
#undef __UINT64_C
#define __INT64_C(c) c##LL
#define __UINT64_C(c) c##ULL
#undef INT64_C
#undef UINT64_C
#define INT64_C(c) c##LL
#define UINT64_C(c) c##ULL
#endif
