/*
 * Computes the kernel from the distance of two vectors in units of the bandwidth, with a value of
 * 0 from one bandwidth on. The single-number form uses an exponential of its own and shares only
 * the bandwidth.
 */
#include "CEpanechnikovKernel.h"

#include <cmath>
#include <iostream>

template <class T>
CEpanechnikovKernel<T>::CEpanechnikovKernel(T bandwidth) : CKernel<T>(bandwidth) {}

template <class T>
T CEpanechnikovKernel<T>::execute(const CVector<T>& x, const CVector<T>& y) const {
  // A distance of 1 with sigma = 2 gives u = 0.5 and the value 0.75 * 0.75 = 0.5625.
  const T u = x.euclideanDistance(y, false) / this->bandwidth();
  // A NaN u fails both comparisons and so ends in the 0 below.
  if (u > T(-1) && u < T(1)) return T(0.75) * (T(1) - u * u);
  return T(0);
}

template <class T>
T CEpanechnikovKernel<T>::execute(const CVector<T>&, const T*) const {
  std::cout << "CEpanechnikovKernel<Type>::execute( const CVector<Type>& rtVector1, const Type* ptVector2)"
            << std::endl;
  return T(-1);
}

template <class T>
T CEpanechnikovKernel<T>::execute(const T*, const T*, int) const {
  return T(-1);
}

template <class T>
T CEpanechnikovKernel<T>::execute(T s) const {
  const T sigma = this->bandwidth();
  return std::exp(-s / (sigma * sigma));
}

template class CEpanechnikovKernel<float>;
template class CEpanechnikovKernel<double>;
