// CMultiVariateGaussianKernel<T> (T = float, double): exp(-sum (x_i - y_i)^2 /
// (2 b_i^2)) with one bandwidth b_i per dimension. The points must have the
// dimension of the bandwidth vector (checked; a mismatch stops the process).
// The single-number form is not supported (-1). The scalar bandwidth is -1
// until setBandwidth(T) is called, which empties the bandwidth vector.
//
// Record after the scalar bandwidth: the bandwidth vector's own record.
// Archive after the scalar bandwidth: the bandwidth vector as a contained object.
#ifndef ML_CMULTIVARIATEGAUSSIANKERNEL_H
#define ML_CMULTIVARIATEGAUSSIANKERNEL_H

#include "CDenseVector.h"
#include "CKernel.h"

template <class T>
class CMultiVariateGaussianKernel : public CKernel<T> {
 public:
  // Prints "Multivariate Gaussian Kernel".
  explicit CMultiVariateGaussianKernel(CDenseVector<T> bandwidths);
  CMultiVariateGaussianKernel(const CMultiVariateGaussianKernel& other);
  CMultiVariateGaussianKernel& operator=(const CMultiVariateGaussianKernel& other);

  bool serialize(std::fstream& stream, IO_MODE mode) override;
  bool serialize2(CArchiv& archive) override;
  ML_TYPE_MACRO("CMultiVariateGaussianKernel")
  T execute(const CVector<T>& rtVector1, const CVector<T>& rtVector2) const override;
  T execute(const CVector<T>& rtVector1, const T* ptVector2) const override;
  T execute(const T* ptVector1, const T* ptVector2, int iDim) const override;
  T execute(T s) const override;
  ML_KERNEL_MACRO(CMultiVariateGaussianKernel, "")

  void setBandwidth(const CDenseVector<T>& bandwidths);
  void setBandwidth(T bandwidth);

 private:
  T term(T a, T b, int i) const;

  CDenseVector<T> m_bandwidths;
};

extern template class CMultiVariateGaussianKernel<float>;
extern template class CMultiVariateGaussianKernel<double>;

#endif
