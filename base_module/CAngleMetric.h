// CAngleMetric<T> (T = float, double): arccos(x . y / (|x| |y|)), unclamped (NaN for a zero vector); no adaptation.
#ifndef ML_CANGLEMETRIC_H
#define ML_CANGLEMETRIC_H

#include "CMetric.h"

template <class T>
class CAngleMetric : public CMetric<T> {
 public:
  ML_TYPE_MACRO("CAngleMetric")
  T distance(const CVector<T>& x, const CVector<T>& y) const override;
  void adaptVec(CVector<T>& target, const CVector<T>& x, float rate) override;
};

extern template class CAngleMetric<float>;
extern template class CAngleMetric<double>;

#endif
