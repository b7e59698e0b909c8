/*
 * Supplies the table pointer and the default conversion and comparison that concrete vectors
 * inherit.
 */
#include "CVector.h"

#include <cmath>

#include "CDenseVector.h"
#include "CVectorOperations.h"
#include "MLArith.h"

template <class T>
CVectorOperations<T>* CVector<T>::op_table = nullptr;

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
  // Lookup goes through each operand's own accessors, so a sparse and a dense vector can compare
  // equal.
  for (int i = 0; i < n; ++i)
    if (!(getElement(i) == other[i])) return false;
  return true;
}

template class CVector<int>;
template class CVector<float>;
template class CVector<double>;
