/*
 * Keeps one kernel level for the whole program: it starts at the detected level and can be lowered
 * or restored.
 */
#include "filter_kernels.h"

#include "MLTarget.h"

namespace zv {
namespace {

KernelLevel detect() {
  switch (mltarget::widestVectors()) {
    case mltarget::AVX512:
      return KERNELS_AVX512;
    case mltarget::AVX2:
      return KERNELS_AVX2;
    default:
      return KERNELS_BASELINE;
  }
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

// Clamps the request between KERNELS_PLAIN and the detected best, and returns the level now in
// force.
KernelLevel setKernelLevel(KernelLevel level) {
  if (level > bestKernelLevel()) level = bestKernelLevel();
  if (level < KERNELS_PLAIN) level = KERNELS_PLAIN;
  current() = level;
  return level;
}

}  // namespace zv
