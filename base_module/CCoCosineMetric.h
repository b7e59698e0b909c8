// CCoCosineMetric<T> (T = float, double): 1 - cosine of the angle; the adapted target is normalised to unit length.
#ifndef ML_CCOCOSINEMETRIC_H
#define ML_CCOCOSINEMETRIC_H

#include "CMetric.h"

template <class T>
class CCoCosineMetric : public CMetric<T> {
 public:
  ML_TYPE_MACRO("CCoCosineMetric")
  T distance(const CVector<T>& x, const CVector<T>& y) const override;
  void adaptVec(CVector<T>& target, const CVector<T>& x, float rate) override;
};

extern template class CCoCosineMetric<float>;
extern template class CCoCosineMetric<double>;

#endif
