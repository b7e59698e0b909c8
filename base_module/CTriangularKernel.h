// CTriangularKernel<T> (T = float, double): -d / sigma of the distance d. The
// single-number form is not supported (-1).
#ifndef ML_CTRIANGULARKERNEL_H
#define ML_CTRIANGULARKERNEL_H

#include "CKernel.h"

template <class T>
class CTriangularKernel : public CKernel<T> {
 public:
  explicit CTriangularKernel(T bandwidth);
  CTriangularKernel(const CTriangularKernel& other) = default;
  CTriangularKernel& operator=(const CTriangularKernel& other) = default;

  ML_TYPE_MACRO("CTriangularKernel")
  T execute(const CVector<T>& x, const CVector<T>& y) const override;
  T execute(const CVector<T>& x, const T* y) const override;
  T execute(const T* x, const T* y, int dim) const override;
  T execute(T s) const override;
  ML_KERNEL_MACRO(CTriangularKernel, "CTriangularKernelFactory.so")
};

extern template class CTriangularKernel<float>;
extern template class CTriangularKernel<double>;

#endif
