/*
 * Brings each form to a squared distance and hands it to ofSquaredDistance, which alone holds the
 * formula. Two arrays get theirs from the base class's squaredDistance, a single number by
 * squaring.
 */
#include "CGaussianKernel.h"

#include <cmath>
#include <iostream>

#include "CDenseVector.h"

template <class T>
CGaussianKernel<T>::CGaussianKernel(T bandwidth) : CKernel<T>(bandwidth) {
  std::cout << "Gaussian Kernel: (sigma=" << this->bandwidth() << ")" << std::endl;
}

template <class T>
T CGaussianKernel<T>::ofSquaredDistance(T q) const {
  const T sigma = this->bandwidth();
  // With sigma = 1, q = 2 gives exp(-1), about 0.368.
  return std::exp(-q / (T(2) * sigma * sigma));
}

template <class T>
T CGaussianKernel<T>::execute(const CVector<T>& x, const CVector<T>& y) const {
  return ofSquaredDistance(x.euclideanDistance(y, true));
}

template <class T>
T CGaussianKernel<T>::execute(const CVector<T>& x, const T* y) const {
  // Copies y into a temporary dense vector to reach the two-vector form, so y must hold
  // x.dimension() values.
  return execute(x, CDenseVector<T>(x.dimension(), y));
}

template <class T>
T CGaussianKernel<T>::execute(const T* x, const T* y, int dim) const {
  return ofSquaredDistance(this->squaredDistance(x, y, dim));
}

template <class T>
T CGaussianKernel<T>::execute(T distance) const {
  return ofSquaredDistance(distance * distance);
}

template class CGaussianKernel<float>;
template class CGaussianKernel<double>;
