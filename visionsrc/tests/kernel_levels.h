// Runs a check at every kernel level the processor offers, so that the fast
// paths are compared with the plain loops.
#ifndef ZELVISION_TEST_KERNEL_LEVELS_H
#define ZELVISION_TEST_KERNEL_LEVELS_H

#include <gtest/gtest.h>

#include <vector>

#include "filter_kernels.h"

inline std::vector<zv::KernelLevel> kernelLevels() {
  std::vector<zv::KernelLevel> levels{zv::KERNELS_PLAIN, zv::KERNELS_BASELINE};
  if (zv::bestKernelLevel() >= zv::KERNELS_AVX2) levels.push_back(zv::KERNELS_AVX2);
  if (zv::bestKernelLevel() >= zv::KERNELS_AVX512) levels.push_back(zv::KERNELS_AVX512);
  return levels;
}

// Sets a level for the lifetime of the object and restores the best one.
class ScopedKernelLevel {
 public:
  explicit ScopedKernelLevel(zv::KernelLevel level) { zv::setKernelLevel(level); }
  ~ScopedKernelLevel() { zv::setKernelLevel(zv::bestKernelLevel()); }
};

#define FOR_EACH_KERNEL_LEVEL(level)                   \
  for (zv::KernelLevel level : kernelLevels())         \
    if (ScopedKernelLevel scoped_##level(level); true) \
      if (SCOPED_TRACE(::testing::Message() << "kernel level " << level); true)

#endif
