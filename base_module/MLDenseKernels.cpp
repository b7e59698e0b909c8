#include "MLDenseKernels.h"
#include "MLTarget.h"

#define ML_DENSE_BYTES 16
#define ML_DENSE_LEVEL baseline
#include "MLDenseKernels_impl.h"

namespace mldense {

#if defined(__x86_64__) || defined(__i386__)
#define ML_DENSE_LEVELS 1
namespace avx2 {
extern const DenseKernels<float> floatTable;
extern const DenseKernels<double> doubleTable;
}  // namespace avx2
namespace avx512 {
extern const DenseKernels<float> floatTable;
extern const DenseKernels<double> doubleTable;
}  // namespace avx512
#endif

namespace {

DenseKernelLevel detect() {
#ifdef ML_DENSE_LEVELS
  return static_cast<DenseKernelLevel>(mltarget::widestVectors());
#else
  return DENSE_BASELINE;
#endif
}

template <class T>
const DenseKernels<T>* tableAt(DenseKernelLevel level, const DenseKernels<T>& base,
                               const DenseKernels<T>& wide, const DenseKernels<T>& widest) {
  if (level < DENSE_BASELINE || level > bestDenseKernelLevel()) return nullptr;
  if (level == DENSE_AVX512) return &widest;
  if (level == DENSE_AVX2) return &wide;
  return &base;
}

}  // namespace

DenseKernelLevel bestDenseKernelLevel() {
  static const DenseKernelLevel best = detect();
  return best;
}

#ifdef ML_DENSE_LEVELS
const DenseKernels<float>* floatKernelsAt(DenseKernelLevel level) {
  return tableAt(level, baseline::floatTable, avx2::floatTable, avx512::floatTable);
}
const DenseKernels<double>* doubleKernelsAt(DenseKernelLevel level) {
  return tableAt(level, baseline::doubleTable, avx2::doubleTable, avx512::doubleTable);
}
#else
const DenseKernels<float>* floatKernelsAt(DenseKernelLevel level) {
  return level == DENSE_BASELINE ? &baseline::floatTable : nullptr;
}
const DenseKernels<double>* doubleKernelsAt(DenseKernelLevel level) {
  return level == DENSE_BASELINE ? &baseline::doubleTable : nullptr;
}
#endif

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
