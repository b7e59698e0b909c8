// CHyperbolicMetric<T> (T = float, double): arcosh(1 + 2 |x - y|^2 / ((1 - |x|^2)(1 - |y|^2))) over components 0 and 1 of points of the unit disk; no adaptation.
#ifndef ML_CHYPERBOLICMETRIC_H
#define ML_CHYPERBOLICMETRIC_H

#include "CMetric.h"

template <class T>
class CHyperbolicMetric : public CMetric<T> {
 public:
  ML_TYPE_MACRO("CHyperbolicMetric")
  T distance(const CVector<T>& x, const CVector<T>& y) const override;
  void adaptVec(CVector<T>& target, const CVector<T>& x, float rate) override;
};

extern template class CHyperbolicMetric<float>;
extern template class CHyperbolicMetric<double>;

#endif
