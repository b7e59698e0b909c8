/*
 * Interpolates between start and end, with followRate doing the counting for iterate().
 */
#include "CLinearRate.h"

template <class T>
CLinearRate<T>::CLinearRate(T start, T end, int steps) {
  this->m_tStart = start;
  this->m_tEnd = end;
  this->m_iSteps = steps;
}

template <class T>
T CLinearRate<T>::iterate() {
  return this->followRate();
}

template <class T>
T CLinearRate<T>::rate(int t) const {
  // With start 1, end 0 and steps 5, t = 1 gives 1 + 1 * (-1) / 4 = 0.75.
  return this->m_tStart +
         static_cast<T>(t) * (this->m_tEnd - this->m_tStart) / (static_cast<T>(this->m_iSteps) - T(1));
}

template class CLinearRate<float>;
template class CLinearRate<double>;
