// COptimizer<T>: base of optimisers that move a position vector towards a
// minimum (sign 1) or a maximum (sign -1) (T = float, double).
#ifndef ML_COPTIMIZER_H
#define ML_COPTIMIZER_H

#include "CDenseVector.h"
#include "CObject.h"

template <class T>
class COptimizer : public CObject<T> {
 public:
  COptimizer() = default;
  ~COptimizer() override;

  // The objective at x.
  virtual T value(const CDenseVector<T>& x) = 0;
  // Moves the position one step; false when the optimiser has converged.
  virtual bool step() = 0;
  // Steps until convergence or maxSteps; the number of steps made.
  virtual int optimize(int maxSteps) = 0;

  void setMaximize(bool maximize) {
    m_bMaximize = maximize;
    m_sign = maximize ? T(-1) : T(1);
  }
  bool isMaximize() const { return m_bMaximize; }
  T sign() const { return m_sign; }
  void setPosition(CDenseVector<T> position) { m_position = position; }
  CDenseVector<T> getPosition() const { return m_position; }
  CDenseVector<T>& position() { return m_position; }

  std::string className() const override;
  bool isA(const char* name) const override;
  // maximize, sign (taken as stored), position.
  bool serialize2(CArchiv& archive) override;

 private:
  bool m_bMaximize = false;
  CDenseVector<T> m_position;
  T m_sign = 1;
};

extern template class COptimizer<float>;
extern template class COptimizer<double>;

#endif
