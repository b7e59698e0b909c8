/*
 * Computes each rate directly from start, end and the step number instead of multiplying step by
 * step, so rounding errors do not build up over the calls.
 */
#include "CExponentialRate.h"

#include <cmath>

template <class T>
CExponentialRate<T>::CExponentialRate(T start, T end, int steps) {
  this->m_tStart = start;
  this->m_tEnd = end;
  this->m_iSteps = steps;
  this->m_tCurrent = start;
  // rate() does not read this factor; it is kept as a field of the record.
  this->m_tFactor = static_cast<T>(
      std::pow(static_cast<double>(end / start), 1.0 / (static_cast<double>(steps) - 1.0)));
}

template <class T>
T CExponentialRate<T>::iterate() {
  return this->followRate();
}

template <class T>
T CExponentialRate<T>::rate(int t) const {
  const double ratio = static_cast<double>(this->m_tEnd / this->m_tStart);
  // With start 1, end 0.01 and steps 3, t = 1 gives the exponent 0.5 and the rate 0.1.
  const double exponent = static_cast<double>(t) / (static_cast<double>(this->m_iSteps) - 1.0);
  return static_cast<T>(static_cast<double>(this->m_tStart) * std::pow(ratio, exponent));
}

template class CExponentialRate<float>;
template class CExponentialRate<double>;
