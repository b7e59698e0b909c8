// CScalarMetric<T> (T = float, double): 1 - x . y; the adapted target is normalised to unit length.
#ifndef ML_CSCALARMETRIC_H
#define ML_CSCALARMETRIC_H

#include "CMetric.h"

template <class T>
class CScalarMetric : public CMetric<T> {
 public:
  ML_TYPE_MACRO("CScalarMetric")
  T distance(const CVector<T>& x, const CVector<T>& y) const override;
  void adaptVec(CVector<T>& target, const CVector<T>& x, float rate) override;
};

extern template class CScalarMetric<float>;
extern template class CScalarMetric<double>;

#endif
