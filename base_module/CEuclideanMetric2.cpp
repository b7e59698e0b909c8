/*
 * Measures distance without the root by passing true to euclideanDistance, so offsets of 3 and 4
 * on two axes give 25, not 5.
 */
#include "CEuclideanMetric2.h"

#include <cmath>

#include "CVectorOperations.h"

template <class T>
T CEuclideanMetric2<T>::distance(const CVector<T>& x, const CVector<T>& y) const {
  return x.euclideanDistance(y, true);
}

template <class T>
void CEuclideanMetric2<T>::adaptVec(CVector<T>& target, const CVector<T>& x, float rate) {
  this->euclideanAdaptation(target, x, rate);
}

template class CEuclideanMetric2<float>;
template class CEuclideanMetric2<double>;
