/*
 * Sums the absolute component differences of two vectors; adaptation leaves the target unchanged.
 */
#include "CManhattenMetric.h"

#include <cmath>

#include "CVectorOperations.h"

template <class T>
T CManhattenMetric<T>::distance(const CVector<T>& x, const CVector<T>& y) const {
  // Comes first because the loop takes its length from x alone and indexes y with it.
  this->requireSameDimension(x, y, "CManhattenMetric");
  const int n = x.dimension();
  T sum = 0;
  for (int i = 0; i < n; ++i) {
    const T d = x[i] - y[i];
    sum += d < 0 ? -d : d;
  }
  return sum;
}

template <class T>
void CManhattenMetric<T>::adaptVec(CVector<T>&, const CVector<T>&, float) {}

template class CManhattenMetric<float>;
template class CManhattenMetric<double>;
