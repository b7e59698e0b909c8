// Filter row kernels compiled for AVX-512 (F, BW, DQ, VL; without FMA, so
// that every product and sum is rounded as in the plain loops). The row sums
// take 64-byte vectors; the rest is the AVX2 code on the wider target.
#define ZV_KERNEL_NS kernels_avx512
#define ZV_KERNEL_AVX2 1
#define ZV_KERNEL_AVX512 1
#define ZV_KERNEL_TARGET "avx2,avx512f,avx512bw,avx512dq,avx512vl"
#include "kernels_for_target.h"
