/*
 * Takes the distance, root included, from the vector class and leaves the adaptation step to the
 * euclideanAdaptation helper inherited from the metric base.
 */
#include "CEuclideanMetric.h"

#include <cmath>

#include "CVectorOperations.h"

template <class T>
T CEuclideanMetric<T>::distance(const CVector<T>& x, const CVector<T>& y) const {
  return x.euclideanDistance(y, false);
}

template <class T>
void CEuclideanMetric<T>::adaptVec(CVector<T>& target, const CVector<T>& x, float rate) {
  this->euclideanAdaptation(target, x, rate);
}

template class CEuclideanMetric<float>;
template class CEuclideanMetric<double>;
