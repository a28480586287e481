// Replaces glibc's <bits/stdint-intn.h> in the availability check
// (tests/apple): the exact-width signed types as Darwin defines them.
// int64_t is long long there (long on Linux), which decides overloads,
// template deduction and printf formats.
#ifndef _BITS_STDINT_INTN_H
#define _BITS_STDINT_INTN_H 1
typedef __INT8_TYPE__ int8_t;
typedef __INT16_TYPE__ int16_t;
typedef __INT32_TYPE__ int32_t;
typedef __INT64_TYPE__ int64_t;
#endif
