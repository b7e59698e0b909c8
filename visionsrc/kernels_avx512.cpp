// Filter row kernels compiled for AVX-512 (F, BW, DQ, VL; without FMA, so
// that every product and sum is rounded as in the plain loops). The row sums
// take 64-byte vectors; the rest is the AVX2 code on the wider target. As for
// AVX2, only the kernels themselves take the target.
#define ZV_KERNEL_NS kernels_avx512
#define ZV_KERNEL_AVX2 1
#define ZV_KERNEL_AVX512 1
#include "kernels_includes.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512dq,avx512vl")
#endif
#include "kernels_impl.h"
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
