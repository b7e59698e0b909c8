/*
 * Adds up squared component differences, each divided by the sum of the two components and by the
 * bandwidth, so equal differences weigh less between large components.
 */
#include "CChiSquaredKernel.h"

#include <iostream>

template <class T>
CChiSquaredKernel<T>::CChiSquaredKernel(T bandwidth) : CKernel<T>(bandwidth) {
  std::cout << "Chi Squared Kernel" << std::endl;
}

template <class T>
T CChiSquaredKernel<T>::term(T a, T b) const {
  // Worked case: a = 3, b = 1 and bandwidth 2 give 4 / (4 * 2) = 0.5.
  const T d = a - b;
  return d * d / ((a + b) * this->bandwidth());
}

template <class T>
T CChiSquaredKernel<T>::execute(const CVector<T>& x, const CVector<T>& y) const {
  return this->sumTerms(x, y, [this](T a, T b, int) { return term(a, b); });
}

template <class T>
T CChiSquaredKernel<T>::execute(const CVector<T>& x, const T* y) const {
  return this->sumTerms(x, y, [this](T a, T b, int) { return term(a, b); });
}

template <class T>
T CChiSquaredKernel<T>::execute(const T* x, const T* y, int dim) const {
  return this->sumTerms(x, y, dim, [this](T a, T b, int) { return term(a, b); });
}

template <class T>
T CChiSquaredKernel<T>::execute(T) const {
  return T(-1);
}

template class CChiSquaredKernel<float>;
template class CChiSquaredKernel<double>;
