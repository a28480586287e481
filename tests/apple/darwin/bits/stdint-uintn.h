// Replaces glibc's <bits/stdint-uintn.h> in the availability check
// (tests/apple): the exact-width unsigned types as Darwin defines them
// (uint64_t is unsigned long long there).
#ifndef _BITS_STDINT_UINTN_H
#define _BITS_STDINT_UINTN_H 1
typedef __UINT8_TYPE__ uint8_t;
typedef __UINT16_TYPE__ uint16_t;
typedef __UINT32_TYPE__ uint32_t;
typedef __UINT64_TYPE__ uint64_t;
#endif
