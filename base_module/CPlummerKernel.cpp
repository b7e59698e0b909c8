/*
 * Evaluates an inverse-power kernel of distance. The two-point forms reduce their input to a
 * squared distance and pass it to the single-number form, the one place that holds the formula.
 * Epsilon is kept and stored as double whatever T is.
 */
#include "CPlummerKernel.h"

#include <cmath>

#include "CDenseVector.h"
#include "MLRawIO.h"

template <class T>
CPlummerKernel<T>::CPlummerKernel(T bandwidth) : CKernel<T>(bandwidth) {}

template <class T>
bool CPlummerKernel<T>::serialize(std::fstream& stream, IO_MODE mode) {
  if (!CKernel<T>::serialize(stream, mode)) return false;
  return mlrawio::transfer(stream, mode, m_dEpsilon);
}

template <class T>
bool CPlummerKernel<T>::serialize2(CArchiv& archive) {
  CKernel<T>::serialize2(archive);
  this->transfer(archive, m_dEpsilon);
  return true;
}

template <class T>
T CPlummerKernel<T>::execute(const CVector<T>& x, const CVector<T>& y) const {
  return execute(x.euclideanDistance(y, true));
}

template <class T>
T CPlummerKernel<T>::execute(const CVector<T>& x, const T* y) const {
  return execute(x, CDenseVector<T>(x.dimension(), y));
}

template <class T>
T CPlummerKernel<T>::execute(const T* x, const T* y, int dim) const {
  return execute(this->squaredDistance(x, y, dim));
}

template <class T>
T CPlummerKernel<T>::execute(T squaredDistance) const {
  const T epsilon = static_cast<T>(m_dEpsilon);
  // With squared distance 3, epsilon 1 and bandwidth 2 this is 4^(-1) = 0.25. A nonzero epsilon
  // keeps the base above 0 when the points coincide.
  return std::pow(squaredDistance + epsilon * epsilon, -this->bandwidth() / T(2));
}

template <class T>
void CPlummerKernel<T>::setEpsilon(T epsilon) {
  m_dEpsilon = static_cast<double>(epsilon);
}

template class CPlummerKernel<float>;
template class CPlummerKernel<double>;
