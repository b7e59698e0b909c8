// Builds the loops of MLDenseKernels_impl.h for the instruction set that
// ML_DENSE_TARGET names; only the loops take the target.
#ifndef ML_DENSE_TARGET
#error "ML_DENSE_TARGET must name the target"
#endif
#include "MLDenseKernels.h"
#include "MLTarget.h"

ML_TARGET_BEGIN(ML_DENSE_TARGET)
#include "MLDenseKernels_impl.h"
ML_TARGET_END()
