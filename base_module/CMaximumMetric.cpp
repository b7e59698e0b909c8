/*
 * Computes the largest absolute component difference of two vectors of equal dimension; its
 * adaptation does nothing.
 */
#include "CMaximumMetric.h"

#include <cmath>

#include "CVectorOperations.h"

template <class T>
T CMaximumMetric<T>::distance(const CVector<T>& x, const CVector<T>& y) const {
  this->requireSameDimension(x, y, "CMaximumMetric");
  const int n = x.dimension();
  T m = 0;
  for (int i = 0; i < n; ++i) {
    const T a = std::fabs(x[i] - y[i]);
    // The negated test also holds when either side is NaN.
    if (!(m > a)) m = a;
  }
  return m;
}

template <class T>
void CMaximumMetric<T>::adaptVec(CVector<T>&, const CVector<T>&, float) {}

template class CMaximumMetric<float>;
template class CMaximumMetric<double>;
