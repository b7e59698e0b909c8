// Filter row kernels for the x86-64 baseline instruction set.
#define ZV_KERNEL_NS kernels_baseline
#include "kernels_impl.h"
