/*
 * Measures distance by the scalar product and leaves adaptation to the base's normalising step.
 */
#include "CScalarMetric.h"

#include <cmath>

#include "CVectorOperations.h"

template <class T>
T CScalarMetric<T>::distance(const CVector<T>& x, const CVector<T>& y) const {
  // For unit vectors this runs from 0 (same direction) over 1 (orthogonal) to 2 (opposite).
  return T(1) - x * y;
}

template <class T>
void CScalarMetric<T>::adaptVec(CVector<T>& target, const CVector<T>& x, float rate) {
  this->normalisingAdaptation(target, x, rate);
}

template class CScalarMetric<float>;
template class CScalarMetric<double>;
