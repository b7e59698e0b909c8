/*
 * Computes a rate from the start value and the step number alone.
 */
#include "CHarmonicRate.h"

#include <cstdint>

template <class T>
CHarmonicRate<T>::CHarmonicRate(T rate) {
  this->m_tStart = rate;
}

template <class T>
T CHarmonicRate<T>::iterate() {
  // Counts before taking the rate, unlike followRate, so step 0 is skipped.
  this->advanceIteration();
  this->m_tCurrent = rate(this->m_iIteration);
  return this->m_tCurrent;
}

template <class T>
T CHarmonicRate<T>::rate(int t) const {
  // Widening to 64 bits keeps t + 1 from overflowing at the largest int.
  return this->m_tStart / static_cast<T>(static_cast<int64_t>(t) + 1);
}

template class CHarmonicRate<float>;
template class CHarmonicRate<double>;
