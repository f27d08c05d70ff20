#pragma once
// The x86 intrinsics, for the loops that pick their AVX2 or AVX-512 form at
// run time.
#if defined(__x86_64__) || defined(__SSE2__)
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 warns about the deliberately undefined registers inside the
// AVX-512 intrinsics themselves.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
#endif
