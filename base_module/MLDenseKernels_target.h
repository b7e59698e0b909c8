// Builds the loops of MLDenseKernels_impl.h for the instruction set that
// ML_DENSE_TARGET names; only the loops take the target.
#ifndef ML_DENSE_TARGET
#error "ML_DENSE_TARGET must name the target"
#endif
#include "MLDenseKernels.h"

#define ML_DENSE_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define ML_DENSE_TARGET_PUSH(t) ML_DENSE_PRAGMA(clang attribute push(__attribute__((target(t))), apply_to = function))
ML_DENSE_TARGET_PUSH(ML_DENSE_TARGET)
#else
#define ML_DENSE_TARGET_PUSH(t) ML_DENSE_PRAGMA(GCC target(t))
#pragma GCC push_options
ML_DENSE_TARGET_PUSH(ML_DENSE_TARGET)
#endif
#include "MLDenseKernels_impl.h"
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
