// CGaussianKernel<T> (T = float, double): exp(-q / (2 sigma^2)) of the squared
// distance q; the single-number form takes the distance itself.
#ifndef ML_CGAUSSIANKERNEL_H
#define ML_CGAUSSIANKERNEL_H

#include "CKernel.h"

template <class T>
class CGaussianKernel : public CKernel<T> {
 public:
  // Prints "Gaussian Kernel: (sigma=<bandwidth>)".
  explicit CGaussianKernel(T bandwidth);
  CGaussianKernel(const CGaussianKernel& other) = default;
  CGaussianKernel& operator=(const CGaussianKernel& other) = default;

  ML_TYPE_MACRO("CGaussianKernel")
  T execute(const CVector<T>& x, const CVector<T>& y) const override;
  T execute(const CVector<T>& x, const T* y) const override;
  T execute(const T* x, const T* y, int dim) const override;
  T execute(T distance) const override;
  ML_KERNEL_MACRO(CGaussianKernel, "CGaussianKernelFactory.so")

 private:
  T ofSquaredDistance(T q) const;
};

extern template class CGaussianKernel<float>;
extern template class CGaussianKernel<double>;

#endif
