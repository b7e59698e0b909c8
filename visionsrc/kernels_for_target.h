// Compiles the row kernels (kernels_impl.h) for the instruction set that
// ZV_KERNEL_TARGET names. Only the kernels themselves take the target: every
// header is read before, so that no inline function or standard template
// that the rest of the library shares is compiled for it.
#ifndef ZV_KERNEL_TARGET
#error "ZV_KERNEL_TARGET must name the target"
#endif
#include "kernels_includes.h"

#include "MLTarget.h"

ML_TARGET_BEGIN(ZV_KERNEL_TARGET)
#include "kernels_impl.h"
ML_TARGET_END()
