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

  std::string className() const override;
  T execute(const CVector<T>& x, const CVector<T>& y) const override;
  T execute(const CVector<T>& x, const T* y) const override;
  T execute(const T* x, const T* y, int dim) const override;
  T execute(T s) const override;
  CKernel<T>* clone() const override;
  std::string factoryObject() const override;
};

extern template class CTriangularKernel<float>;
extern template class CTriangularKernel<double>;

#endif
