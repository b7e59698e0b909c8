// CProjection<T>: base of projections onto a number of directions
// (T = float, double); a new projection has 0 directions.
#ifndef ML_CPROJECTION_H
#define ML_CPROJECTION_H

#include "CDataset.h"
#include "CDenseVector.h"
#include "CObject.h"

template <class T>
class CProjection : public CObject<T> {
 public:
  CProjection() = default;
  ~CProjection() override;

  // Finds the directions from the data.
  virtual void train(const CDataset<T>& data) = 0;
  // The coordinates of x along the directions.
  virtual CDenseVector<T> project(const CVector<T>& x) const = 0;
  // Direction i (0 <= i < directions()).
  virtual CDenseVector<T> direction(int i) const = 0;

  int directions() const { return m_iDirections; }
  std::string className() const override;

 protected:
  int32_t m_iDirections = 0;
};

extern template class CProjection<float>;
extern template class CProjection<double>;

#endif
