#include "filter_kernels.h"

namespace zv {
namespace {

KernelLevel detect() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
    return KERNELS_AVX512;
  if (__builtin_cpu_supports("avx2")) return KERNELS_AVX2;
#endif
  return KERNELS_BASELINE;
}

KernelLevel& current() {
  static KernelLevel level = detect();
  return level;
}

}  // namespace

KernelLevel bestKernelLevel() {
  static const KernelLevel best = detect();
  return best;
}

KernelLevel kernelLevel() {
  return current();
}

KernelLevel setKernelLevel(KernelLevel level) {
  if (level > bestKernelLevel()) level = bestKernelLevel();
  if (level < KERNELS_PLAIN) level = KERNELS_PLAIN;
  current() = level;
  return level;
}

}  // namespace zv
