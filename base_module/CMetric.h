// CMetric<T>: distance between two vectors and the step that moves a
// reference vector toward a sample (T = float, double). The base class
// measures every distance as 0 and adapts nothing; the metric classes derive
// from it directly and hold no state.
#ifndef ML_CMETRIC_H
#define ML_CMETRIC_H

#include "CObject.h"
#include "CVector.h"

template <class T>
class CMetric : public CObject<T> {
 public:
  ML_TYPE_MACRO("CMetric")
  virtual T distance(const CVector<T>& x, const CVector<T>& y) const;
  virtual void adaptVec(CVector<T>& target, const CVector<T>& x, float rate);

 protected:
  // target = (1 - rate) * target + rate * x.
  static void euclideanAdaptation(CVector<T>& target, const CVector<T>& x, float rate);
  // target becomes the unit vector along target + rate / (1 - rate) * x
  // (x itself for rate 1).
  static void normalisingAdaptation(CVector<T>& target, const CVector<T>& x, float rate);
  // Throws CException unless x and y have the same dimension.
  static void requireSameDimension(const CVector<T>& x, const CVector<T>& y, const char* metric);
};

extern template class CMetric<float>;
extern template class CMetric<double>;

#endif
