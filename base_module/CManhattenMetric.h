// CManhattenMetric<T> (T = float, double): Sum of |x_i - y_i|; no adaptation.
#ifndef ML_CMANHATTENMETRIC_H
#define ML_CMANHATTENMETRIC_H

#include "CMetric.h"

template <class T>
class CManhattenMetric : public CMetric<T> {
 public:
  ML_TYPE_MACRO("CManhattenMetric")
  T distance(const CVector<T>& x, const CVector<T>& y) const override;
  void adaptVec(CVector<T>& target, const CVector<T>& x, float rate) override;
};

extern template class CManhattenMetric<float>;
extern template class CManhattenMetric<double>;

#endif
