// Filter row kernels compiled for AVX2 (without FMA, so that every product and
// sum is rounded as in the plain loops).
#define ZV_KERNEL_NS kernels_avx2
#define ZV_KERNEL_AVX2 1
#define ZV_KERNEL_TARGET "avx2"
#include "kernels_for_target.h"
