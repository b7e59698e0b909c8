// Fast paths of the filters: row kernels that give bit for bit the results of
// the per-pixel formulas, compiled for the x86-64 baseline, for AVX2 and for
// AVX-512 and chosen at run time. The filters keep their plain per-pixel loops;
// setKernelLevel(KERNELS_PLAIN) makes them use those instead (the tests run
// every level and compare).
#ifndef ZELVISION_FILTER_KERNELS_H
#define ZELVISION_FILTER_KERNELS_H

#include "CImageChannel.h"

namespace zv {

enum KernelLevel {
  KERNELS_PLAIN = 0,     // the per-pixel loops of the formulas
  KERNELS_BASELINE = 1,  // row kernels for the x86-64 baseline (SSE2)
  KERNELS_AVX2 = 2,      // the same kernels compiled for AVX2
  KERNELS_AVX512 = 3     // for AVX-512 (F, BW, DQ, VL), the row sums in 64-byte vectors
};

// The level in use: the best this processor supports unless set otherwise.
KernelLevel kernelLevel();
// Sets the level; a level above what the processor supports is lowered to it.
// Returns the level now in use.
KernelLevel setKernelLevel(KernelLevel level);
KernelLevel bestKernelLevel();

// Mask of the CConvolution family: w x h weights row after row (odd sizes),
// the factor (0: divide by the number of pixels used) and whether the result
// is taken as its absolute value (Sobel).
struct ConvolutionMask {
  const float* weights;
  int width;
  int height;
  float factor;
  bool absolute;
};

#define ZELVISION_KERNEL_DECLARATIONS                                                                       \
  /* Every pixel of dst (same size as src) from the CConvolution formula. */                                \
  template <typename T>                                                                                     \
  void convolvePlane(const CImageChannel<T>& src, CImageChannel<T>& dst, const zv::ConvolutionMask& mask);  \
  /* Every pixel of dst from the edge-repeating convolution of CConvolutionFilter; size >= 1. */            \
  template <typename T>                                                                                     \
  void convolveClampedPlane(const CImageChannel<T>& src, CImageChannel<T>& dst, const float* mask, int size); \
  /* Every pixel of the clipped-window 3 x 3 median; returns false when the plane holds values for */  \
  /* which the result could depend on the selection procedure (NaN, negative zero). */                   \
  template <typename T>                                                                                     \
  bool median3x3(const CImageChannel<T>& src, CImageChannel<T>& dst);                                      \
  /* Every pixel of the clipped-window median of side 2 half + 1 by a selection network (half 2 and 3); */ \
  /* false for other sides and, as median3x3, for planes that hold NaN or negative zero. */                 \
  template <typename T>                                                                                     \
  bool medianNetwork(const CImageChannel<T>& src, CImageChannel<T>& dst, int half);                        \
  /* Every pixel of the clipped-window median of side 2 half + 1 of an 8-bit plane. */                    \
  void medianHistogram8(const CImageChannel<unsigned char>& src, CImageChannel<unsigned char>& dst, int half); \
  /* RGB to HSI of one channel group, every pixel; returns false when it cannot give the exact result. */  \
  template <typename T>                                                                                     \
  bool rgbToHsi(const T* r, const T* g, const T* b, T* h, T* s, T* i, long n);                              \
  /* The division-free arccos of the baseline and AVX2 RGB-to-HSI path on n values in (-1, 1), for checks. */ \
  void hsiArccos(const double* x, double* out, long n);

namespace kernels_baseline {
ZELVISION_KERNEL_DECLARATIONS
}
namespace kernels_avx2 {
ZELVISION_KERNEL_DECLARATIONS
}
namespace kernels_avx512 {
ZELVISION_KERNEL_DECLARATIONS
/* The angle in [0, pi] with cosine c and sine s >= 0 as its RGB-to-HSI path takes it, for checks of its error. */
void hsiAngle(const double* c, const double* s, double* out, long n);
}

// Calls a kernel of the level in use. The void kernels return true when a
// kernel ran, false at KERNELS_PLAIN; the bool kernels return false also when
// the kernel declined.
#define ZV_RUN_KERNEL(call)                                             \
  (::zv::kernelLevel() == ::zv::KERNELS_AVX512     ? (::zv::kernels_avx512::call, true)   \
   : ::zv::kernelLevel() == ::zv::KERNELS_AVX2     ? (::zv::kernels_avx2::call, true)     \
   : ::zv::kernelLevel() == ::zv::KERNELS_BASELINE ? (::zv::kernels_baseline::call, true) \
                                                   : false)
#define ZV_TRY_KERNEL(call)                                                 \
  (::zv::kernelLevel() == ::zv::KERNELS_AVX512     ? ::zv::kernels_avx512::call   \
   : ::zv::kernelLevel() == ::zv::KERNELS_AVX2     ? ::zv::kernels_avx2::call     \
   : ::zv::kernelLevel() == ::zv::KERNELS_BASELINE ? ::zv::kernels_baseline::call \
                                                   : false)

}  // namespace zv

#endif
