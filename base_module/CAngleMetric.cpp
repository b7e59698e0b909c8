/*
 * Computes the angle between two vectors in radians, from 0 for the same direction to pi for
 * opposite ones, whatever their lengths.
 */
#include "CAngleMetric.h"

#include <cmath>

#include "CVectorOperations.h"

template <class T>
T CAngleMetric<T>::distance(const CVector<T>& x, const CVector<T>& y) const {
  const T s = x * y;
  const T lx = std::sqrt(x * x);
  const T ly = std::sqrt(y * y);
  return std::acos(s / (lx * ly));
}

template <class T>
void CAngleMetric<T>::adaptVec(CVector<T>&, const CVector<T>&, float) {}

template class CAngleMetric<float>;
template class CAngleMetric<double>;
