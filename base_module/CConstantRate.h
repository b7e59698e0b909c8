// CConstantRate<T> (T = float, double): the same rate for every step.
#ifndef ML_CCONSTANTRATE_H
#define ML_CCONSTANTRATE_H

#include "CLearnRate.h"

template <class T>
class CConstantRate : public CLearnRate<T> {
 public:
  explicit CConstantRate(T rate);

  ML_TYPE_MACRO("CConstantRate")
  // Counts the step; returns the rate.
  T iterate() override;
  T rate(int t) const override;
};

extern template class CConstantRate<float>;
extern template class CConstantRate<double>;

#endif
