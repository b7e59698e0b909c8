// CVectorOperations<T>: the table of two-vector routines (T = int, float,
// double), one routine per operation and pair of operand kinds.
//
// Nine rows of four entries, entry = 4 * row + pair index:
//   rows  0 scalar product, 1 squared euclidean distance, 2 cosine,
//         3 element product, 4 element division, 5 element copy (in place),
//         6 element addition, 7 element subtraction (into a result),
//         8 adaptation dest = b * dest + a * x (in place).
//   pair  0 sparse/sparse, 1 sparse/dense, 2 dense/sparse, 3 dense/dense.
// The getters read only the dynamic types of their operands; the caller then
// calls the routine. For the in-place rows the first operand is the
// destination; addition and subtraction take the result vector first.
// Every routine throws CException when the operands' dimensions differ.
#ifndef ML_CVECTOROPERATIONS_H
#define ML_CVECTOROPERATIONS_H

#include <typeinfo>

#include "CDenseVector.h"
#include "CSparseVector.h"
#include "CVector.h"
#include "MLArith.h"
#include "MLDenseOps.h"

template <class T>
class CSparseVector;

template <class T>
class CVectorOperations {
 public:
  typedef T (*ScalarFunction)(const CVector<T>& a, const CVector<T>& b);
  typedef void (*InplaceFunction)(CVector<T>& dest, const CVector<T>& src);
  typedef void (*CopyFunction)(CDenseVector<T>& result, const CVector<T>& a, const CVector<T>& b);
  typedef void (*InplaceFunctionArg)(CVector<T>& dest, const CVector<T>& x, float a, float b);

  // The one table of this element type, built on first use.
  static CVectorOperations<T>* getInstance();

  // Pair index of two dynamic types; any type other than the dense and the
  // sparse vector of T throws the string "bad operation requested".
  int getIndex(const std::type_info& first, const std::type_info& second) const {
    const int a = kindOf(first);
    const int b = kindOf(second);
    if (a < 0 || b < 0) throw "bad operation requested";
    return 2 * a + b;
  }

  ScalarFunction getScalarProduct(const CVector<T>& a, const CVector<T>& b) const {
    return lookupScalarFunction(m_scalar[0], a, b);
  }
  ScalarFunction getEuclideanDistance(const CVector<T>& a, const CVector<T>& b) const {
    return lookupScalarFunction(m_scalar[1], a, b);
  }
  ScalarFunction getCoCosineDistance(const CVector<T>& a, const CVector<T>& b) const {
    return lookupScalarFunction(m_scalar[2], a, b);
  }
  InplaceFunction getElementProduct(const CVector<T>& dest, const CVector<T>& src) const {
    return lookupInplaceFunction(m_inplace[0], dest, src);
  }
  InplaceFunction getElementDivision(const CVector<T>& dest, const CVector<T>& src) const {
    return lookupInplaceFunction(m_inplace[1], dest, src);
  }
  InplaceFunction getElementCopy(const CVector<T>& dest, const CVector<T>& src) const {
    return lookupInplaceFunction(m_inplace[2], dest, src);
  }
  CopyFunction getElementAddition(const CVector<T>& a, const CVector<T>& b) const {
    return lookupCopyFunction(m_copy[0], a, b);
  }
  CopyFunction getElementSubtraction(const CVector<T>& a, const CVector<T>& b) const {
    return lookupCopyFunction(m_copy[1], a, b);
  }
  InplaceFunctionArg getElementAdapt(const CVector<T>& dest, const CVector<T>& x) const {
    return lookupInplaceFunctionArg(m_adapt, dest, x);
  }

  // row points at the first of the four entries of one operation row.
  ScalarFunction lookupScalarFunction(const ScalarFunction* row, const CVector<T>& a,
                                      const CVector<T>& b) const {
    return row[getIndex(typeid(a), typeid(b))];
  }
  InplaceFunction lookupInplaceFunction(const InplaceFunction* row, const CVector<T>& a,
                                        const CVector<T>& b) const {
    return row[getIndex(typeid(a), typeid(b))];
  }
  InplaceFunctionArg lookupInplaceFunctionArg(const InplaceFunctionArg* row, const CVector<T>& a,
                                              const CVector<T>& b) const {
    return row[getIndex(typeid(a), typeid(b))];
  }
  CopyFunction lookupCopyFunction(const CopyFunction* row, const CVector<T>& a,
                                  const CVector<T>& b) const {
    return row[getIndex(typeid(a), typeid(b))];
  }

  CVectorOperations(const CVectorOperations&) = delete;
  CVectorOperations& operator=(const CVectorOperations&) = delete;

 private:
  CVectorOperations();

  // Exact type identity; the address test saves the name comparison.
  static bool isKind(const std::type_info& t, const std::type_info& kind) {
    return &t == &kind || t == kind;
  }
  // 1 dense, 0 sparse, -1 any other type.
  static int kindOf(const std::type_info& t) {
    if (isKind(t, typeid(CDenseVector<T>))) return 1;
    if (isKind(t, typeid(CSparseVector<T>))) return 0;
    return -1;
  }

  // The 36 entries in table order.
  ScalarFunction m_scalar[3][4];
  InplaceFunction m_inplace[3][4];
  CopyFunction m_copy[2][4];
  InplaceFunctionArg m_adapt[4];
};

template <class T>
inline const CVectorOperations<T>& CVector<T>::ops() {
  if (__builtin_expect(!op_table, 0)) op_table = CVectorOperations<T>::getInstance();
  return *op_table;
}

// Two dense vectors (of exactly that kind: other kinds go through the table,
// which refuses unknown ones) are handled inline, as the table's routine would:
// both call the library's loops, so they round alike.
#define ML_DENSE_INLINE 1
template <class T>
inline bool isExactlyDense(const CVector<T>& v) {
  const std::type_info& t = typeid(v);
  return &t == &typeid(CDenseVector<T>) || t == typeid(CDenseVector<T>);
}

template <class T>
inline T CVector<T>::operator*(const CVector<T>& other) const {
#ifdef ML_DENSE_INLINE
  if (isExactlyDense(*this) && isExactlyDense(other))
    return mldense::scalarProduct(static_cast<const CDenseVector<T>&>(*this),
                                  static_cast<const CDenseVector<T>&>(other));
#endif
  return ops().getScalarProduct(*this, other)(*this, other);
}

template <class T>
inline CVector<T>& CVector<T>::operator*=(const CVector<T>& other) {
  ops().getElementProduct(*this, other)(*this, other);
  return *this;
}

template <class T>
inline CVector<T>& CVector<T>::operator/=(const CVector<T>& other) {
  ops().getElementDivision(*this, other)(*this, other);
  return *this;
}

template <class T>
inline T CVector<T>::euclideanDistance(const CVector<T>& other, bool squared) const {
#ifdef ML_DENSE_INLINE
  if (isExactlyDense(*this) && isExactlyDense(other)) {
    const T s = mldense::squaredDistance(static_cast<const CDenseVector<T>&>(*this),
                                         static_cast<const CDenseVector<T>&>(other));
    return squared ? s : mlarith::sqrtOf(s);
  }
#endif
  const T s = ops().getEuclideanDistance(*this, other)(*this, other);
  return squared ? s : mlarith::sqrtOf(s);
}

template <class T>
inline T CVector<T>::coCosineDistance(const CVector<T>& other) const {
  return ops().getCoCosineDistance(*this, other)(*this, other);
}

template <class T>
inline void CVector<T>::adaptToVec(const CVector<T>& x, float a, float b) {
#ifdef ML_DENSE_INLINE
  if (isExactlyDense(*this) && isExactlyDense(x)) {
    mldense::adapt(static_cast<CDenseVector<T>&>(*this), static_cast<const CDenseVector<T>&>(x), a, b);
    return;
  }
#endif
  ops().getElementAdapt(*this, x)(*this, x, a, b);
}

extern template class CVectorOperations<int>;
extern template class CVectorOperations<float>;
extern template class CVectorOperations<double>;

#endif
