/*
 * Turns the cosine between two vectors into a distance from 0 (same direction) to 2 (opposite),
 * and adapts through the base's normalisingAdaptation().
 */
#include "CCoCosineMetric.h"

#include <cmath>

#include "CVectorOperations.h"

template <class T>
T CCoCosineMetric<T>::distance(const CVector<T>& x, const CVector<T>& y) const {
  return T(1) - x.coCosineDistance(y);
}

template <class T>
void CCoCosineMetric<T>::adaptVec(CVector<T>& target, const CVector<T>& x, float rate) {
  this->normalisingAdaptation(target, x, rate);
}

template class CCoCosineMetric<float>;
template class CCoCosineMetric<double>;
