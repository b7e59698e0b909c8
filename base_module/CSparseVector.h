// CSparseVector<T>: a vector stored as (index, value) pairs in ascending index
// order; positions without a pair read as 0 (T = int, float, double).
//
// Every stored index lies in 0 .. dimension - 1: constructors and setElement
// throw CException for an index outside, and element access operator[] does
// the same. The class does not merge duplicate indices or drop stored zeros
// (the constructor from another vector builds the distinct, non-zero form).
// Two-vector operations run through the operation table and throw CException
// when the dimensions differ.
//
// Ownership: clone(), toDouble() and toFloat() return a new sparse vector that
// the caller deletes.
#ifndef ML_CSPARSEVECTOR_H
#define ML_CSPARSEVECTOR_H

#include <utility>

#include "CDenseVector.h"
#include "CVector.h"

// Ordering of the pair array: by index only.
template <class T>
struct cmp_key {
  bool operator()(const std::pair<int, T>& a, const std::pair<int, T>& b) const {
    return a.first < b.first;
  }
};

// Random-access iterator over the stored pairs, in storage order.
template <class T>
using keyed_iterator = std::pair<int, T>*;

template <class T>
class CSparseVector : public CVector<T> {
 public:
  typedef std::pair<int, T> pair_type;

  // The value operator[] refers to for a position without a pair.
  static const T nullElement;

  // Dimension d with s pairs (0, 0).
  explicit CSparseVector(int d = 0, int s = 0);
  CSparseVector(const CSparseVector<T>& other);
  // The non-zero elements of v (NaN counts as non-zero), ascending.
  explicit CSparseVector(const CVector<T>& v);
  // Pairs (pos[k], init_values[k]) for k < s, sorted by index.
  CSparseVector(int d, int s, const T* init_values, const int* pos);
  CSparseVector<T>& operator=(const CSparseVector<T>& other);
  ~CSparseVector() override;

  std::string className() const override;
  CVector<T>* clone() const override;
  CVector<double>* toDouble() const override;
  CVector<float>* toFloat() const override;
  // Leaves this vector unchanged; the result has dimension() positions, a
  // stored index i holds i and every other position 0.
  CDenseVector<int> sort() override;

  CVector<T>& operator*=(const T& s) override;
  CVector<T>& operator/=(const T& s) override;
  // Element-wise product and quotient; only stored values change.
  CSparseVector<T>& operator*=(const CVector<T>& v);
  CSparseVector<T>& operator/=(const CVector<T>& v);

  int dimension() const override { return m_iDim; }
  // The number of stored pairs, whatever their values.
  int getNumNonZero() const override { return m_iSize; }
  bool isNaN() const override;
  T euclideanLength(bool squared) const override;
  const T& operator[](int index) const override;
  // 0 for a position without a pair or outside the vector.
  T getElement(int index) const override;

  // Overwrites pair number index (a position in the pair array) with p, then
  // sorts the pairs by index.
  void setElement(int index, const pair_type& p);

  keyed_iterator<T> begin() { return m_pElements; }
  keyed_iterator<T> end() { return m_pElements + m_iSize; }
  const pair_type* begin() const { return m_pElements; }
  const pair_type* end() const { return m_pElements + m_iSize; }
  bool isSparse() const { return true; }

 private:
  // First pair whose index is not below index, or end().
  const pair_type* lowerBound(int index) const;
  void sortPairs();

  pair_type* m_pElements = nullptr;
  int m_iDim = 0;
  int m_iSize = 0;
};

// v scaled by s, rebuilt without the pairs that became 0.
template <class T>
CSparseVector<T> operator*(const CSparseVector<T>& v, const T& s);
template <class T>
CSparseVector<T> operator*(const T& s, const CSparseVector<T>& v);
// v multiplied element-wise by w; only non-zero products stay.
template <class T>
CSparseVector<T> elementMul(const CSparseVector<T>& v, const CVector<T>& w);
// v divided by s, rebuilt without zero pairs.
template <class T>
CSparseVector<T> operator/(const CSparseVector<T>& v, const T& s);

extern template class CSparseVector<int>;
extern template class CSparseVector<float>;
extern template class CSparseVector<double>;

#endif
