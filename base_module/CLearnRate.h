// CLearnRate<T> (T = float, double): the step size of an adaptive algorithm as
// a function of the training step. rate(t) gives the rate of step t without
// changing the schedule; iterate() advances the schedule's own step count and
// returns the rate for the new state. This base gives 0 for both.
//
// Object record, the same for every schedule and both instances (host byte
// order): start, end, current, factor (float64 each), steps, iteration (int32
// each). It holds no class name. Fields a schedule's constructor does not set
// are 0. serialize returns false when the stream fails; a field that could not
// be read in full keeps its old value.
#ifndef ML_CLEARNRATE_H
#define ML_CLEARNRATE_H

#include <cstdint>
#include <string>

#include "CObject.h"

template <class T>
class CLearnRate : public CObject<T> {
 public:
  CLearnRate() = default;
  ~CLearnRate() override;

  bool serialize(std::fstream& stream, IO_MODE mode) override;
  ML_TYPE_MACRO("CLearnRate")
  bool isA(const char* name) const override;

  virtual T iterate();
  virtual T rate(int t) const;

 protected:
  // The schedule's own step count plus one (wrapping, like the int32 it is).
  void advanceIteration() { m_iIteration = static_cast<int32_t>(static_cast<uint32_t>(m_iIteration) + 1u); }
  // current = rate(iteration), then the count advances; returns current.
  T followRate() {
    m_tCurrent = rate(m_iIteration);
    advanceIteration();
    return m_tCurrent;
  }

  T m_tStart = 0;
  T m_tEnd = 0;
  T m_tCurrent = 0;
  T m_tFactor = 0;
  int32_t m_iSteps = 0;
  int32_t m_iIteration = 0;
};

extern template class CLearnRate<float>;
extern template class CLearnRate<double>;

#endif
