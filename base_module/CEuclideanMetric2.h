// CEuclideanMetric2<T> (T = float, double): Squared Euclidean distance (no root); adaptation as the Euclidean metric.
#ifndef ML_CEUCLIDEANMETRIC2_H
#define ML_CEUCLIDEANMETRIC2_H

#include "CMetric.h"

template <class T>
class CEuclideanMetric2 : public CMetric<T> {
 public:
  ML_TYPE_MACRO("CEuclideanMetric2")
  T distance(const CVector<T>& x, const CVector<T>& y) const override;
  void adaptVec(CVector<T>& target, const CVector<T>& x, float rate) override;
};

extern template class CEuclideanMetric2<float>;
extern template class CEuclideanMetric2<double>;

#endif
