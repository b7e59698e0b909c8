// CEuclideanMetric<T> (T = float, double): Euclidean distance; adaptation moves the target by rate toward x.
#ifndef ML_CEUCLIDEANMETRIC_H
#define ML_CEUCLIDEANMETRIC_H

#include "CMetric.h"

template <class T>
class CEuclideanMetric : public CMetric<T> {
 public:
  ML_TYPE_MACRO("CEuclideanMetric")
  T distance(const CVector<T>& x, const CVector<T>& y) const override;
  void adaptVec(CVector<T>& target, const CVector<T>& x, float rate) override;
};

extern template class CEuclideanMetric<float>;
extern template class CEuclideanMetric<double>;

#endif
