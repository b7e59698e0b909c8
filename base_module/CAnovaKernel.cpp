/*
 * Sums a Gaussian-shaped term over the components of two vectors and raises the total to an
 * integer power. The three forms of execute() that take two operands differ only in how these
 * arrive: each hands term() to the base's sumTerms() and passes the total through ofSum().
 */
#include "CAnovaKernel.h"

#include <cmath>
#include <iostream>

#include "MLRawIO.h"

template <class T>
CAnovaKernel<T>::CAnovaKernel(T bandwidth, int degree) : CKernel<T>(bandwidth), m_iDegree(degree) {
  std::cout << "Anova Kernel" << std::endl;
}

template <class T>
bool CAnovaKernel<T>::serialize(std::fstream& stream, IO_MODE mode) {
  if (!CKernel<T>::serialize(stream, mode)) return false;
  return mlrawio::transfer(stream, mode, m_iDegree);
}

template <class T>
bool CAnovaKernel<T>::serialize2(CArchiv& archive) {
  CKernel<T>::serialize2(archive);
  this->transfer(archive, m_iDegree);
  return true;
}

template <class T>
T CAnovaKernel<T>::term(T a, T b) const {
  const T d = a - b;
  return std::exp(-(d * d) / this->bandwidth());
}

template <class T>
T CAnovaKernel<T>::ofSum(T sum) const {
  // The power is built from the absolute degree and inverted afterwards: sum 4 with degree -2
  // gives 4 * 4 = 16, then 1/16. Degree 0 skips the loop and leaves 1.
  const long count = std::labs(static_cast<long>(m_iDegree));
  T power = 1;
  for (long k = 0; k < count; ++k) power *= sum;
  return m_iDegree < 0 ? T(1) / power : power;
}

template <class T>
T CAnovaKernel<T>::execute(const CVector<T>& x, const CVector<T>& y) const {
  return ofSum(this->sumTerms(x, y, [this](T a, T b, int) { return term(a, b); }));
}

template <class T>
T CAnovaKernel<T>::execute(const CVector<T>& x, const T* y) const {
  return ofSum(this->sumTerms(x, y, [this](T a, T b, int) { return term(a, b); }));
}

template <class T>
T CAnovaKernel<T>::execute(const T* x, const T* y, int dim) const {
  return ofSum(this->sumTerms(x, y, dim, [this](T a, T b, int) { return term(a, b); }));
}

template <class T>
T CAnovaKernel<T>::execute(T) const {
  return T(-1);
}

template class CAnovaKernel<float>;
template class CAnovaKernel<double>;
