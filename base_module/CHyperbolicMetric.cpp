/*
 * Computes the distance in the Poincaré disk model, reading two components of each vector and
 * ignoring further ones.
 */
#include "CHyperbolicMetric.h"

#include <cmath>

#include "CVectorOperations.h"

template <class T>
T CHyperbolicMetric<T>::distance(const CVector<T>& x, const CVector<T>& y) const {
  const T x0 = x[0], x1 = x[1], y0 = y[0], y1 = y[1];
  const T d2 = (x0 - y0) * (x0 - y0) + (x1 - y1) * (x1 - y1);
  const T px = x0 * x0 + x1 * x1;
  const T py = y0 * y0 + y1 * y1;
  // A point on or outside the unit circle makes its factor zero or negative. From (0, 0) to (0.5,
  // 0): arcosh(1 + 0.5 / 0.75), about 1.099.
  return std::acosh(T(1) + T(2) * d2 / ((T(1) - px) * (T(1) - py)));
}

template <class T>
void CHyperbolicMetric<T>::adaptVec(CVector<T>&, const CVector<T>&, float) {}

template class CHyperbolicMetric<float>;
template class CHyperbolicMetric<double>;
