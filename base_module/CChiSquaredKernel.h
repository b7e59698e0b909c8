// CChiSquaredKernel<T> (T = float, double): sum (x_i - y_i)^2 / ((x_i + y_i) sigma).
// The single-number form is not supported (-1).
//
// The class name is "CChiSquaredKernelFactoryKernel", as stored records and
// factory lookups know it.
#ifndef ML_CCHISQUAREDKERNEL_H
#define ML_CCHISQUAREDKERNEL_H

#include "CKernel.h"

template <class T>
class CChiSquaredKernel : public CKernel<T> {
 public:
  // Prints "Chi Squared Kernel".
  explicit CChiSquaredKernel(T bandwidth);
  CChiSquaredKernel(const CChiSquaredKernel& other) = default;
  CChiSquaredKernel& operator=(const CChiSquaredKernel& other) = default;

  ML_TYPE_MACRO("CChiSquaredKernelFactoryKernel")
  T execute(const CVector<T>& x, const CVector<T>& y) const override;
  T execute(const CVector<T>& x, const T* y) const override;
  T execute(const T* x, const T* y, int dim) const override;
  T execute(T s) const override;
  ML_KERNEL_MACRO(CChiSquaredKernel, "CChiSquaredKernelFactory.so")

 private:
  T term(T a, T b) const;
};

extern template class CChiSquaredKernel<float>;
extern template class CChiSquaredKernel<double>;

#endif
