// Filter row kernels compiled for AVX2 (without FMA, so that every product and
// sum is rounded as in the plain loops). Only the kernels themselves take the
// AVX2 target: every header is read before, so that no inline function or
// standard template that the rest of the library shares is compiled for it.
#define ZV_KERNEL_NS kernels_avx2
#define ZV_KERNEL_AVX2 1
#include "kernels_includes.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#include "kernels_impl.h"
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
