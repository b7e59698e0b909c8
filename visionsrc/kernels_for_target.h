// Compiles the row kernels (kernels_impl.h) for the instruction set that
// ZV_KERNEL_TARGET names. Only the kernels themselves take the target: every
// header is read before, so that no inline function or standard template
// that the rest of the library shares is compiled for it.
#ifndef ZV_KERNEL_TARGET
#error "ZV_KERNEL_TARGET must name the target"
#endif
#include "kernels_includes.h"

#define ZV_KERNEL_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define ZV_KERNEL_TARGET_PUSH(t) ZV_KERNEL_PRAGMA(clang attribute push(__attribute__((target(t))), apply_to = function))
ZV_KERNEL_TARGET_PUSH(ZV_KERNEL_TARGET)
#else
#define ZV_KERNEL_TARGET_PUSH(t) ZV_KERNEL_PRAGMA(GCC target(t))
#pragma GCC push_options
ZV_KERNEL_TARGET_PUSH(ZV_KERNEL_TARGET)
#endif
#include "kernels_impl.h"
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
