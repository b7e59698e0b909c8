// CPlummerKernel<T> (T = float, double): (q + epsilon^2)^(-sigma / 2) of the
// squared distance q; the single-number form takes q itself. Epsilon starts at 1.
//
// Record after the bandwidth: epsilon (float64).
#ifndef ML_CPLUMMERKERNEL_H
#define ML_CPLUMMERKERNEL_H

#include "CKernel.h"

template <class T>
class CPlummerKernel : public CKernel<T> {
 public:
  explicit CPlummerKernel(T bandwidth);
  CPlummerKernel(const CPlummerKernel& other) = default;
  CPlummerKernel& operator=(const CPlummerKernel& other) = default;

  bool serialize(std::fstream& stream, IO_MODE mode) override;
  bool serialize2(CArchiv& archive) override;
  ML_TYPE_MACRO("CPlummerKernel")
  T execute(const CVector<T>& x, const CVector<T>& y) const override;
  T execute(const CVector<T>& x, const T* y) const override;
  T execute(const T* x, const T* y, int dim) const override;
  T execute(T squaredDistance) const override;
  ML_KERNEL_MACRO(CPlummerKernel, "CPlummerFactory.so")
  virtual void setEpsilon(T epsilon);

 private:
  double m_dEpsilon = 1.0;
};

extern template class CPlummerKernel<float>;
extern template class CPlummerKernel<double>;

#endif
