/*
 * Computes scalar products: two vectors use the vector class's operator*, while the forms with
 * arrays add up the products through the base class's sumTerms.
 */
#include "CLinearKernel.h"

#include <iostream>

template <class T>
CLinearKernel<T>::CLinearKernel() : CKernel<T>(T(-1)) {
  std::cout << "Linear Kernel" << std::endl;
}

// Delegating to the default constructor sets the bandwidth to -1 and prints the line again, so
// clone() prints too.
template <class T>
CLinearKernel<T>::CLinearKernel(const CLinearKernel&) : CLinearKernel() {}

template <class T>
CLinearKernel<T>& CLinearKernel<T>::operator=(const CLinearKernel&) {
  // The target keeps its own bandwidth, even one set through setBandwidth.
  return *this;
}

template <class T>
T CLinearKernel<T>::execute(const CVector<T>& x, const CVector<T>& y) const {
  return x * y;
}

template <class T>
T CLinearKernel<T>::execute(const CVector<T>& x, const T* y) const {
  return this->sumTerms(x, y, [](T a, T b, int) { return a * b; });
}

template <class T>
T CLinearKernel<T>::execute(const T* x, const T* y, int dim) const {
  return this->sumTerms(x, y, dim, [](T a, T b, int) { return a * b; });
}

template <class T>
T CLinearKernel<T>::execute(T scalarProduct) const {
  return scalarProduct;
}

template class CLinearKernel<float>;
template class CLinearKernel<double>;
