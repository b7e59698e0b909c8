/*
 * Supplies neutral defaults, a zero distance and an empty adaptation, plus two update rules and a
 * dimension check for metrics to share.
 */
#include "CMetric.h"

#include "CException.h"

template <class T>
T CMetric<T>::distance(const CVector<T>&, const CVector<T>&) const {
  return 0;
}

template <class T>
void CMetric<T>::adaptVec(CVector<T>&, const CVector<T>&, float) {}

template <class T>
void CMetric<T>::euclideanAdaptation(CVector<T>& target, const CVector<T>& x, float rate) {
  target.adaptToVec(x, rate, 1.0f - rate);
}

template <class T>
void CMetric<T>::normalisingAdaptation(CVector<T>& target, const CVector<T>& x, float rate) {
  if (rate == 1.0f) {
    target.adaptToVec(x, 1.0f, 0.0f);
  } else {
    // a equals rate / (1 - rate): rate 0.2 gives 1 / 0.8 - 1 = 0.25. Rate 1 would divide by zero,
    // hence the separate branch.
    const float a = 1.0f / (1.0f - rate) - 1.0f;
    target.adaptToVec(x, a, 1.0f);
  }
  const T length = target.euclideanLength(false);
  target /= length;
}

template <class T>
void CMetric<T>::requireSameDimension(const CVector<T>& x, const CVector<T>& y, const char* metric) {
  if (x.dimension() != y.dimension())
    throw CException("%s: dimensions differ (%d and %d)", metric, x.dimension(), y.dimension());
}

template class CMetric<float>;
template class CMetric<double>;
