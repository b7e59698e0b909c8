// Builds the loops with 64-byte vectors, one per pairSum step.
#define ML_DENSE_BYTES 64
#define ML_DENSE_LEVEL avx512
#define ML_DENSE_TARGET "avx512f,avx512bw,avx512dq,avx512vl"
#include "MLDenseKernels_target.h"
