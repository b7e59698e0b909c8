// CPolynomialKernel<T> (T = float, double): (p / sigma + r)^degree of the
// scalar product p, raised to the real power degree; the single-number form
// takes p itself.
//
// Record after the bandwidth: degree (int32), r (float64).
#ifndef ML_CPOLYNOMIALKERNEL_H
#define ML_CPOLYNOMIALKERNEL_H

#include <cstdint>

#include "CKernel.h"

template <class T>
class CPolynomialKernel : public CKernel<T> {
 public:
  // Prints "Polynomial Kernel".
  CPolynomialKernel(T bandwidth, int degree, T r);
  CPolynomialKernel(const CPolynomialKernel& other) = default;
  CPolynomialKernel& operator=(const CPolynomialKernel& other) = default;

  bool serialize(std::fstream& stream, IO_MODE mode) override;
  bool serialize2(CArchiv& archive) override;
  ML_TYPE_MACRO("CPolynomialKernel")
  T execute(const CVector<T>& x, const CVector<T>& y) const override;
  T execute(const CVector<T>& x, const T* y) const override;
  T execute(const T* x, const T* y, int dim) const override;
  T execute(T scalarProduct) const override;
  ML_KERNEL_MACRO(CPolynomialKernel, "CPolynomialKernelFactory.so")

  void setR(T r) { m_dR = static_cast<double>(r); }
  void setDegree(int degree) { m_iDegree = degree; }

 private:
  double m_dR;
  int32_t m_iDegree;
};

extern template class CPolynomialKernel<float>;
extern template class CPolynomialKernel<double>;

#endif
