/*
 * Evaluates the forms that take points in two steps: the base class's sumTerms adds up the
 * absolute component differences, and ofManhattanDistance turns that sum into the kernel value.
 * The form taking one number does not enter this path.
 */
#include "CDoubleExponentialKernel.h"

#include <cmath>
#include <iostream>

namespace {

// The unnamed index is needed because sumTerms calls its term with x_i, y_i and i.
template <class T>
T absDifference(T a, T b, int) {
  return std::abs(a - b);
}

}  // namespace

template <class T>
CDoubleExponentialKernel<T>::CDoubleExponentialKernel(T bandwidth) : CKernel<T>(bandwidth) {
  std::cout << "CDoubleExponentialKernel" << std::endl;
}

template <class T>
T CDoubleExponentialKernel<T>::ofManhattanDistance(T sum) const {
  // A bandwidth of 2 and a sum of 4 give exp(-2), about 0.135.
  return std::exp(-sum / this->bandwidth());
}

template <class T>
T CDoubleExponentialKernel<T>::execute(const CVector<T>& x, const CVector<T>& y) const {
  return ofManhattanDistance(this->sumTerms(x, y, absDifference<T>));
}

template <class T>
T CDoubleExponentialKernel<T>::execute(const CVector<T>& x, const T* y) const {
  return ofManhattanDistance(this->sumTerms(x, y, absDifference<T>));
}

template <class T>
T CDoubleExponentialKernel<T>::execute(const T* x, const T* y, int dim) const {
  return ofManhattanDistance(this->sumTerms(x, y, dim, absDifference<T>));
}

template <class T>
T CDoubleExponentialKernel<T>::execute(T) const {
  return T(-1);
}

template class CDoubleExponentialKernel<float>;
template class CDoubleExponentialKernel<double>;
