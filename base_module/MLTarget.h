// Code for a wider instruction set in a file built for the baseline, and
// which of those sets the processor runs.
#ifndef ML_MLTARGET_H
#define ML_MLTARGET_H

// The functions defined between ML_TARGET_BEGIN(t) and ML_TARGET_END() are
// built for target t (a string such as "avx2"). Headers they share with the
// rest of the program are read before, so that no inline function or
// template the program shares is built for the target.
#define ML_TARGET_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define ML_TARGET_BEGIN(t) ML_TARGET_PRAGMA(clang attribute push(__attribute__((target(t))), apply_to = function))
#define ML_TARGET_END() ML_TARGET_PRAGMA(clang attribute pop)
#else
#define ML_TARGET_BEGIN(t) ML_TARGET_PRAGMA(GCC push_options) ML_TARGET_PRAGMA(GCC target(t))
#define ML_TARGET_END() ML_TARGET_PRAGMA(GCC pop_options)
#endif

namespace mltarget {

enum Vectors { BASELINE = 0, AVX2 = 1, AVX512 = 2 };

// The widest vectors this processor runs; AVX512 means F, BW, DQ and VL.
inline Vectors widestVectors() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
    return AVX512;
  if (__builtin_cpu_supports("avx2")) return AVX2;
#endif
  return BASELINE;
}

}  // namespace mltarget

#endif
