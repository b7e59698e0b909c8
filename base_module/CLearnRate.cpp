/*
 * Saves and restores the state of a schedule and supplies the base schedule's rate of 0. Rates
 * pass through float64 whatever T is, which gives both instances the same record layout.
 */
#include "CLearnRate.h"

#include "MLRawIO.h"

namespace {

// A rate as a float64 field of the record.
template <class T>
bool readRate(std::istream& stream, T& field) {
  double value = 0;
  if (!mlrawio::read(stream, value)) return false;
  field = static_cast<T>(value);
  return true;
}

}  // namespace

template <class T>
CLearnRate<T>::~CLearnRate() = default;

// One function handles both directions; any mode other than ML_READ writes.
template <class T>
bool CLearnRate<T>::serialize(std::fstream& stream, IO_MODE mode) {
  if (!CObject<T>::serialize(stream, mode)) return false;
  if (mode != ML_READ) {
    // The order must match the read chain below, as the values are told apart by position alone.
    for (T field : {m_tStart, m_tEnd, m_tCurrent, m_tFactor}) mlrawio::write(stream, static_cast<double>(field));
    mlrawio::write(stream, m_iSteps);
    mlrawio::write(stream, m_iIteration);
    return !stream.fail();
  }
  // The chain stops at the first failed read: fields before it already hold new values, those
  // after it keep their old ones.
  return readRate(stream, m_tStart) && readRate(stream, m_tEnd) && readRate(stream, m_tCurrent) &&
         readRate(stream, m_tFactor) && mlrawio::read(stream, m_iSteps) && mlrawio::read(stream, m_iIteration);
}

template <class T>
bool CLearnRate<T>::isA(const char* name) const {
  return CObject<T>::isA(name);
}

template <class T>
T CLearnRate<T>::iterate() {
  return 0;
}

template <class T>
T CLearnRate<T>::rate(int) const {
  return 0;
}

template class CLearnRate<float>;
template class CLearnRate<double>;
