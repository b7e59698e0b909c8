/*
 * Returns the negated euclidean distance divided by the bandwidth; the vector-and-array form wraps
 * the array in a dense vector and reuses the two-vector form.
 */
#include "CTriangularKernel.h"

#include <cmath>

#include "CDenseVector.h"

template <class T>
CTriangularKernel<T>::CTriangularKernel(T bandwidth) : CKernel<T>(bandwidth) {}

template <class T>
T CTriangularKernel<T>::execute(const CVector<T>& x, const CVector<T>& y) const {
  return -x.euclideanDistance(y, false) / this->bandwidth();
}

template <class T>
T CTriangularKernel<T>::execute(const CVector<T>& x, const T* y) const {
  return execute(x, CDenseVector<T>(x.dimension(), y));
}

template <class T>
T CTriangularKernel<T>::execute(const T* x, const T* y, int dim) const {
  // A distance of 5 with bandwidth 2 gives -2.5.
  return -std::sqrt(this->squaredDistance(x, y, dim)) / this->bandwidth();
}

template <class T>
T CTriangularKernel<T>::execute(T) const {
  return T(-1);
}

template class CTriangularKernel<float>;
template class CTriangularKernel<double>;
