/*
 * Evaluates a polynomial of the scalar product. The two-point forms compute that product and hand
 * it to the single-number form, which holds the formula. Both records start with the base's part
 * and then hold degree before r, an order that loading and storing share.
 */
#include "CPolynomialKernel.h"

#include <cmath>
#include <iostream>

#include "MLRawIO.h"

template <class T>
CPolynomialKernel<T>::CPolynomialKernel(T bandwidth, int degree, T r)
    : CKernel<T>(bandwidth), m_dR(static_cast<double>(r)), m_iDegree(degree) {
  std::cout << "Polynomial Kernel" << std::endl;
}

template <class T>
bool CPolynomialKernel<T>::serialize(std::fstream& stream, IO_MODE mode) {
  if (!CKernel<T>::serialize(stream, mode)) return false;
  return mlrawio::transfer(stream, mode, m_iDegree) && mlrawio::transfer(stream, mode, m_dR);
}

template <class T>
bool CPolynomialKernel<T>::serialize2(CArchiv& archive) {
  CKernel<T>::serialize2(archive);
  this->transfer(archive, m_iDegree);
  this->transfer(archive, m_dR);
  return true;
}

template <class T>
T CPolynomialKernel<T>::execute(const CVector<T>& x, const CVector<T>& y) const {
  return execute(x * y);
}

template <class T>
T CPolynomialKernel<T>::execute(const CVector<T>& x, const T* y) const {
  return execute(this->sumTerms(x, y, [](T a, T b, int) { return a * b; }));
}

template <class T>
T CPolynomialKernel<T>::execute(const T* x, const T* y, int dim) const {
  return execute(this->sumTerms(x, y, dim, [](T a, T b, int) { return a * b; }));
}

template <class T>
T CPolynomialKernel<T>::execute(T scalarProduct) const {
  // With scalar product 6, bandwidth 2, r = 1 and degree 2 this is (3 + 1)^2 = 16. The bandwidth
  // is a divisor and must not be 0.
  return std::pow(scalarProduct / this->bandwidth() + static_cast<T>(m_dR), static_cast<T>(m_iDegree));
}

template class CPolynomialKernel<float>;
template class CPolynomialKernel<double>;
