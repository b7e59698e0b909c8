#include "CVector.h"

#include <cmath>

#include "CDenseVector.h"
#include "CVectorOperations.h"
#include "MLArith.h"

template <class T>
CVectorOperations<T>* CVector<T>::op_table = nullptr;

template <class T>
const CVectorOperations<T>& CVector<T>::ops() {
  if (!op_table) op_table = CVectorOperations<T>::getInstance();
  return *op_table;
}

template <class T>
std::string CVector<T>::className() const {
  return "CVector";
}

template <class T>
std::vector<T> CVector<T>::toSTL() const {
  return CDenseVector<T>(*this).toSTL();
}

template <class T>
bool CVector<T>::operator==(const CVector<T>& other) const {
  const int n = dimension();
  if (n != other.dimension()) return false;
  for (int i = 0; i < n; ++i)
    if (!(getElement(i) == other[i])) return false;
  return true;
}

template <class T>
T CVector<T>::operator*(const CVector<T>& other) const {
  return ops().getScalarProduct(*this, other)(*this, other);
}

template <class T>
CVector<T>& CVector<T>::operator*=(const CVector<T>& other) {
  ops().getElementProduct(*this, other)(*this, other);
  return *this;
}

template <class T>
CVector<T>& CVector<T>::operator/=(const CVector<T>& other) {
  ops().getElementDivision(*this, other)(*this, other);
  return *this;
}

template <class T>
T CVector<T>::euclideanDistance(const CVector<T>& other, bool squared) const {
  const T s = ops().getEuclideanDistance(*this, other)(*this, other);
  return squared ? s : mlarith::sqrtOf(s);
}

template <class T>
T CVector<T>::coCosineDistance(const CVector<T>& other) const {
  return ops().getCoCosineDistance(*this, other)(*this, other);
}

template <class T>
void CVector<T>::adaptToVec(const CVector<T>& x, float a, float b) {
  ops().getElementAdapt(*this, x)(*this, x, a, b);
}

template class CVector<int>;
template class CVector<float>;
template class CVector<double>;
