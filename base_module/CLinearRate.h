// CLinearRate<T> (T = float, double): from start at step 0 to end at step
// steps - 1 on a straight line, continued past end beyond it. The k-th
// iterate() returns rate(k - 1), so steps calls run from start to end.
#ifndef ML_CLINEARRATE_H
#define ML_CLINEARRATE_H

#include "CLearnRate.h"

template <class T>
class CLinearRate : public CLearnRate<T> {
 public:
  CLinearRate(T start, T end, int steps);

  ML_TYPE_MACRO("CLinearRate")
  T iterate() override;
  T rate(int t) const override;
};

extern template class CLinearRate<float>;
extern template class CLinearRate<double>;

#endif
