// CLinearKernel<T> (T = float, double): the scalar product of the two points;
// the single-number form returns the scalar product it is given.
//
// The bandwidth takes part in no formula: it is -1 for every new kernel, and
// copies and assignments take over nothing of their source.
#ifndef ML_CLINEARKERNEL_H
#define ML_CLINEARKERNEL_H

#include "CKernel.h"

template <class T>
class CLinearKernel : public CKernel<T> {
 public:
  // Prints "Linear Kernel"; so does the copy constructor.
  CLinearKernel();
  CLinearKernel(const CLinearKernel& other);
  CLinearKernel& operator=(const CLinearKernel& other);

  ML_TYPE_MACRO("CLinearKernel")
  T execute(const CVector<T>& x, const CVector<T>& y) const override;
  T execute(const CVector<T>& x, const T* y) const override;
  T execute(const T* x, const T* y, int dim) const override;
  T execute(T scalarProduct) const override;
  ML_KERNEL_MACRO(CLinearKernel, "CLinearKernelFactory.so")
};

extern template class CLinearKernel<float>;
extern template class CLinearKernel<double>;

#endif
