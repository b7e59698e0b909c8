/*
 * Builds the 16-byte loops and selects the tables that dense operations call through. The two
 * pointers start at the baseline tables, and a static object's constructor redirects them to the
 * widest level the processor reports.
 */
#include "MLDenseKernels.h"
#include "MLTarget.h"

#define ML_DENSE_BYTES 16
#define ML_DENSE_LEVEL baseline
#include "MLDenseKernels_impl.h"

namespace mldense {

#if defined(__x86_64__) || defined(__i386__)
namespace avx2 {
extern const DenseKernels<float> floatTable;
extern const DenseKernels<double> doubleTable;
}  // namespace avx2
namespace avx512 {
extern const DenseKernels<float> floatTable;
extern const DenseKernels<double> doubleTable;
}  // namespace avx512
#else
// Only the baseline is built (and bestDenseKernelLevel() gives nothing higher).
namespace avx2 = baseline;
namespace avx512 = baseline;
#endif

namespace {

template <class T>
const DenseKernels<T>* tableAt(DenseKernelLevel level, const DenseKernels<T>& base,
                               const DenseKernels<T>& wide, const DenseKernels<T>& widest) {
  // Rejecting levels above the processor's best keeps callers from running instructions it lacks:
  // DENSE_AVX512 gives nullptr where the best is DENSE_AVX2.
  if (level < DENSE_BASELINE || level > bestDenseKernelLevel()) return nullptr;
  if (level == DENSE_AVX512) return &widest;
  if (level == DENSE_AVX2) return &wide;
  return &base;
}

}  // namespace

DenseKernelLevel bestDenseKernelLevel() {
  // Computed on the first call, so it also works during static initialization.
  static const DenseKernelLevel best = static_cast<DenseKernelLevel>(mltarget::widestVectors());
  return best;
}

const DenseKernels<float>* floatKernelsAt(DenseKernelLevel level) {
  return tableAt(level, baseline::floatTable, avx2::floatTable, avx512::floatTable);
}
const DenseKernels<double>* doubleKernelsAt(DenseKernelLevel level) {
  return tableAt(level, baseline::doubleTable, avx2::doubleTable, avx512::doubleTable);
}

// Address constants, set before any constructor runs: static initializers that run ahead of
// chooseLevel still find usable tables.
const DenseKernels<float>* floatKernels = &baseline::floatTable;
const DenseKernels<double>* doubleKernels = &baseline::doubleTable;

namespace {
struct ChooseLevel {
  ChooseLevel() {
    floatKernels = floatKernelsAt(bestDenseKernelLevel());
    doubleKernels = doubleKernelsAt(bestDenseKernelLevel());
  }
} chooseLevel;
}  // namespace

}  // namespace mldense
