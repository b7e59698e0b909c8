/*
 * Keeps one value as both start and current rate, so iterate() merely counts and rate() ignores
 * its step argument.
 */
#include "CConstantRate.h"

template <class T>
CConstantRate<T>::CConstantRate(T rate) {
  this->m_tStart = rate;
  this->m_tCurrent = rate;
}

template <class T>
T CConstantRate<T>::iterate() {
  this->advanceIteration();
  return this->m_tCurrent;
}

template <class T>
T CConstantRate<T>::rate(int) const {
  return this->m_tCurrent;
}

template class CConstantRate<float>;
template class CConstantRate<double>;
