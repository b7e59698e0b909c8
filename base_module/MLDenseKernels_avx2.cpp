// Builds the loops with 32-byte vectors, two per pairSum step.
#define ML_DENSE_BYTES 32
#define ML_DENSE_LEVEL avx2
#define ML_DENSE_TARGET "avx2"
#include "MLDenseKernels_target.h"
