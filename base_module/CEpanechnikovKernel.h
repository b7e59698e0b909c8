// CEpanechnikovKernel<T> (T = float, double): 0.75 (1 - u^2) for |u| < 1, else 0,
// with u = d / sigma of the distance d; only the two-vector form evaluates
// points (the others return -1). The single-number form is exp(-s / sigma^2).
//
// The class keeps the class name of CKernel ("CKernel"), as stored records and
// factory lookups know it.
#ifndef ML_CEPANECHNIKOVKERNEL_H
#define ML_CEPANECHNIKOVKERNEL_H

#include "CKernel.h"

template <class T>
class CEpanechnikovKernel : public CKernel<T> {
 public:
  explicit CEpanechnikovKernel(T bandwidth);
  CEpanechnikovKernel(const CEpanechnikovKernel& other) = default;
  CEpanechnikovKernel& operator=(const CEpanechnikovKernel& other) = default;

  T execute(const CVector<T>& x, const CVector<T>& y) const override;
  // Not supported: prints its signature and returns -1.
  T execute(const CVector<T>& x, const T* y) const override;
  T execute(const T* x, const T* y, int dim) const override;
  T execute(T s) const override;
  ML_KERNEL_MACRO(CEpanechnikovKernel, "CEpanechnikovKernelFactory.so")
};

extern template class CEpanechnikovKernel<float>;
extern template class CEpanechnikovKernel<double>;

#endif
