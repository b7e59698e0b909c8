// CAnovaKernel<T> (T = float, double): (sum exp(-(x_i - y_i)^2 / sigma))^degree,
// raised to the integer power degree (0 gives 1, a negative degree the
// reciprocal). The single-number form is not supported (-1).
//
// The class name is "CAnoveKernel", as stored records and factory lookups know
// it. Record after the bandwidth: degree (int32).
#ifndef ML_CANOVAKERNEL_H
#define ML_CANOVAKERNEL_H

#include <cstdint>

#include "CKernel.h"

template <class T>
class CAnovaKernel : public CKernel<T> {
 public:
  // Prints "Anova Kernel".
  CAnovaKernel(T bandwidth, int degree);
  CAnovaKernel(const CAnovaKernel& other) = default;
  CAnovaKernel& operator=(const CAnovaKernel& other) = default;

  bool serialize(std::fstream& stream, IO_MODE mode) override;
  bool serialize2(CArchiv& archive) override;
  ML_TYPE_MACRO("CAnoveKernel")
  T execute(const CVector<T>& x, const CVector<T>& y) const override;
  T execute(const CVector<T>& x, const T* y) const override;
  T execute(const T* x, const T* y, int dim) const override;
  T execute(T s) const override;
  ML_KERNEL_MACRO(CAnovaKernel, "CAnovaKernelFactory.so")

  void setDegree(int degree) { m_iDegree = degree; }

 private:
  T ofSum(T sum) const;
  T term(T a, T b) const;

  int32_t m_iDegree;
};

extern template class CAnovaKernel<float>;
extern template class CAnovaKernel<double>;

#endif
