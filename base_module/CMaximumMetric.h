// CMaximumMetric<T> (T = float, double): Largest |x_i - y_i| (a NaN difference holds until a later one replaces it); no adaptation.
#ifndef ML_CMAXIMUMMETRIC_H
#define ML_CMAXIMUMMETRIC_H

#include "CMetric.h"

template <class T>
class CMaximumMetric : public CMetric<T> {
 public:
  ML_TYPE_MACRO("CMaximumMetric")
  T distance(const CVector<T>& x, const CVector<T>& y) const override;
  void adaptVec(CVector<T>& target, const CVector<T>& x, float rate) override;
};

extern template class CMaximumMetric<float>;
extern template class CMaximumMetric<double>;

#endif
