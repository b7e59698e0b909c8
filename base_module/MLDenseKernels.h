// The float and double loops of the dense two-vector routines, built for the
// baseline, for AVX2 and for AVX-512 and chosen when the library loads.
//
// Every level sums in the same order: sixteen bytes of partial sums per
// packet, four packets per step (16 floats or 8 doubles in flight, element i
// in partial sum i mod 16 or i mod 8), then the packet tail, the same
// pairwise reduction and the scalar tail; no level fuses a multiply-add. A
// wider level only holds those partial sums in fewer registers, so every
// level gives the same bits, on every machine.
#ifndef ML_MLDENSEKERNELS_H
#define ML_MLDENSEKERNELS_H

#include <cstdint>
#include <type_traits>

#include "MLTarget.h"

namespace mldense {

template <class T>
struct DenseKernels {
  // Sum of x[i] * y[i].
  T (*dot)(const T* x, const T* y, int n);
  // Sum of (y[i] - x[i])^2.
  T (*squaredDistance)(const T* x, const T* y, int n);
  // y[i] = b * y[i] + a * x[i]; y[i] + a * x[i] when withB is false.
  void (*adapt)(T* y, const T* x, int n, T a, T b, bool withB);
};

// The baseline, AVX2, AVX-512 (F, BW, DQ, VL).
enum DenseKernelLevel {
  DENSE_BASELINE = mltarget::BASELINE,
  DENSE_AVX2 = mltarget::AVX2,
  DENSE_AVX512 = mltarget::AVX512
};

// The highest level this processor runs.
DenseKernelLevel bestDenseKernelLevel();
// The table of a level, or nullptr where the processor does not run it.
const DenseKernels<float>* floatKernelsAt(DenseKernelLevel level);
const DenseKernels<double>* doubleKernelsAt(DenseKernelLevel level);

// The tables in use: the baseline's until the library has loaded, then the
// best level's (the results are the same).
extern const DenseKernels<float>* floatKernels;
extern const DenseKernels<double>* doubleKernels;

template <class T>
inline const DenseKernels<T>& denseKernels() {
  static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
  if constexpr (std::is_same_v<T, float>)
    return *floatKernels;
  else
    return *doubleKernels;
}

}  // namespace mldense

#endif
