// CHarmonicRate<T> (T = float, double): start / (t + 1). The k-th iterate()
// returns rate(k): start / 2, start / 3, ...
#ifndef ML_CHARMONICRATE_H
#define ML_CHARMONICRATE_H

#include "CLearnRate.h"

template <class T>
class CHarmonicRate : public CLearnRate<T> {
 public:
  explicit CHarmonicRate(T rate);

  ML_TYPE_MACRO("CHarmonicRate")
  T iterate() override;
  T rate(int t) const override;
};

extern template class CHarmonicRate<float>;
extern template class CHarmonicRate<double>;

#endif
