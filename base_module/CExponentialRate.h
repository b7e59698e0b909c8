// CExponentialRate<T> (T = float, double): from start at step 0 to end at step
// steps - 1 by a constant factor per step, continued past end beyond it. The
// k-th iterate() returns rate(k - 1), so steps calls run from start to end,
// falling or rising; factor is the per-step multiplier (end / start)^(1 / (steps - 1)).
#ifndef ML_CEXPONENTIALRATE_H
#define ML_CEXPONENTIALRATE_H

#include "CLearnRate.h"

template <class T>
class CExponentialRate : public CLearnRate<T> {
 public:
  CExponentialRate(T start, T end, int steps);

  ML_TYPE_MACRO("CExponentialRate")
  T iterate() override;
  T rate(int t) const override;
};

extern template class CExponentialRate<float>;
extern template class CExponentialRate<double>;

#endif
