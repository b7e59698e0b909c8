// CDoubleExponentialKernel<T> (T = float, double): exp(-sum |x_i - y_i| / sigma).
// The single-number form is not supported (-1).
#ifndef ML_CDOUBLEEXPONENTIALKERNEL_H
#define ML_CDOUBLEEXPONENTIALKERNEL_H

#include "CKernel.h"

template <class T>
class CDoubleExponentialKernel : public CKernel<T> {
 public:
  // Prints "CDoubleExponentialKernel".
  explicit CDoubleExponentialKernel(T bandwidth);
  // Copies the bandwidth without going through the printing constructor above; clone() relies on
  // this copy.
  CDoubleExponentialKernel(const CDoubleExponentialKernel& other) = default;
  CDoubleExponentialKernel& operator=(const CDoubleExponentialKernel& other) = default;

  ML_TYPE_MACRO("CDoubleExponentialKernel")
  T execute(const CVector<T>& x, const CVector<T>& y) const override;
  // The sum runs over x.dimension(), so y must hold at least that many values.
  T execute(const CVector<T>& x, const T* y) const override;
  // For a nonzero bandwidth, dim <= 0 leaves the sum at 0 and gives exp(0) = 1.
  T execute(const T* x, const T* y, int dim) const override;
  T execute(T s) const override;
  ML_KERNEL_MACRO(CDoubleExponentialKernel, "CDoubleExponentialKernelFactory.so")

 private:
  // Last step shared by the three point forms, which keeps their formula the same.
  T ofManhattanDistance(T sum) const;
};

extern template class CDoubleExponentialKernel<float>;
extern template class CDoubleExponentialKernel<double>;

#endif
