/*
 * Implements a vector that stores only some positions, as an owned array of (index, value) pairs;
 * a position without a pair reads as 0. Lookup is a binary search, so the pairs must be in index
 * order, and the constructor from positions, both loaders and setElement sort after filling the
 * array. Code that writes through begin(), such as the type conversion, must keep that order
 * itself. Stored zeros are allowed: in-place scaling keeps them, while the free operators rebuild
 * the result without them.
 */
#include "CSparseVector.h"

#include <algorithm>
#include <vector>
#include <cstdint>
#include <fstream>
#include <type_traits>

#include "CArchiv.h"
#include "CException.h"
#include "CVectorOperations.h"
#include "MLArith.h"
#include "MLRecord.h"
#include "MLRawIO.h"

// operator[] returns a reference, so a missing position needs a zero that outlives the call.
template <class T>
const T CSparseVector<T>::nullElement = T(0);

namespace {

// The trailing () zero-fills the pairs, and a count of 0 still gives an array that delete[]
// accepts.
template <class P>
P* newPairs(int n) {
  return new P[n > 0 ? n : 0]();
}

inline void requireIndex(int index, int dim, const char* where) {
  if (index < 0 || index >= dim)
    throw CException("%s: index %d outside a sparse vector of dimension %d", where, index, dim);
}

}  // namespace

template <class T>
CSparseVector<T>::CSparseVector(int d, int s) {
  // Checks come before the allocation because the destructor does not run when a constructor
  // throws.
  if (d < 0 || s < 0) throw CException("CSparseVector: negative dimension %d or size %d", d, s);
  if (s > 0 && d == 0) requireIndex(0, d, "CSparseVector");
  m_pElements = newPairs<pair_type>(s);
  m_iDim = d;
  m_iSize = s;
}

template <class T>
CSparseVector<T>::CSparseVector(const CSparseVector<T>& other) : CVector<T>(other) {
  m_pElements = newPairs<pair_type>(other.m_iSize);
  std::copy(other.m_pElements, other.m_pElements + other.m_iSize, m_pElements);
  m_iDim = other.m_iDim;
  m_iSize = other.m_iSize;
}

// Keeps only nonzero values, and so also serves to compact a sparse vector. An exact dense vector
// is read straight from its array, a sparse one by its pairs, anything else position by position.
template <class T>
CSparseVector<T>::CSparseVector(const CVector<T>& v) {
  const int d = v.dimension();
  std::vector<pair_type> kept;
  if (typeid(v) == typeid(CDenseVector<T>)) {
    const T* x = static_cast<const CDenseVector<T>&>(v)._data();
    for (int i = 0; i < d; ++i)
      if (x[i] != T(0)) kept.emplace_back(i, x[i]);
  } else if (const auto* s = dynamic_cast<const CSparseVector<T>*>(&v)) {
    // The value of a position is its first stored pair.
    for (const pair_type* p = s->begin(); p != s->end(); ++p) {
      // For pairs (2, 0) and (2, 7) position 2 reads as 0, so both are dropped: the first as a
      // zero, the second as a repeat.
      if (p != s->begin() && p[-1].first == p->first) continue;
      if (p->second != T(0)) kept.push_back(*p);
    }
  } else {
    for (int i = 0; i < d; ++i) {
      const T x = v[i];
      if (x != T(0)) kept.emplace_back(i, x);
    }
  }
  m_pElements = newPairs<pair_type>(static_cast<int>(kept.size()));
  std::copy(kept.begin(), kept.end(), m_pElements);
  m_iDim = d;
  m_iSize = static_cast<int>(kept.size());
}

template <class T>
CSparseVector<T>::CSparseVector(int d, int s, const T* init_values, const int* pos) {
  if (d < 0 || s < 0) throw CException("CSparseVector: negative dimension %d or size %d", d, s);
  if (s > 0 && (!init_values || !pos)) throw CException("CSparseVector: no values or positions");
  // Positions may come unsorted, and repeats are kept as separate pairs.
  for (int k = 0; k < s; ++k) requireIndex(pos[k], d, "CSparseVector");
  m_pElements = newPairs<pair_type>(s);
  for (int k = 0; k < s; ++k) m_pElements[k] = pair_type(pos[k], init_values[k]);
  m_iDim = d;
  m_iSize = s;
  sortPairs();
}

template <class T>
CSparseVector<T>& CSparseVector<T>::operator=(const CSparseVector<T>& other) {
  if (&other == this) return *this;
  // Allocated before the old array is freed, so a failed allocation leaves this vector intact.
  pair_type* p = newPairs<pair_type>(other.m_iSize);
  std::copy(other.m_pElements, other.m_pElements + other.m_iSize, p);
  delete[] m_pElements;
  m_pElements = p;
  m_iDim = other.m_iDim;
  m_iSize = other.m_iSize;
  return *this;
}

template <class T>
CSparseVector<T>::~CSparseVector() {
  delete[] m_pElements;
}

template <class T>
void CSparseVector<T>::sortPairs() {
  std::sort(m_pElements, m_pElements + m_iSize, cmp_key<T>());
}

template <class T>
std::string CSparseVector<T>::className() const {
  return "CSparseVector";
}

namespace {

// Stops at the first short read; the caller then drops the partly filled array. Each value is read
// by the record's type code and delivered as T.
template <class T>
bool readPairs(std::fstream& stream, int32_t type, std::pair<int, T>* pairs, int n) {
  for (int k = 0; k < n; ++k) {
    int32_t index = 0;
    if (!stream.read(reinterpret_cast<char*>(&index), sizeof index)) return false;
    if (!mlrecord::readValuesOfType(stream, type, &pairs[k].second, 1)) return false;
    pairs[k].first = index;
  }
  return true;
}

}  // namespace

// Writes type, dimension and count, then each index with its value: two float pairs take 12 + 2 *
// 8 = 28 bytes after the base's part. Reading empties the vector first and assigns only a fully
// checked result, so a failure past the base's part leaves it empty.
template <class T>
bool CSparseVector<T>::serialize(std::fstream& stream, IO_MODE mode) {
  if (!CVector<T>::serialize(stream, mode)) return false;
  if (mode != ML_READ) {
    const int32_t head[3] = {this->dataType(), m_iDim, m_iSize};
    stream.write(reinterpret_cast<const char*>(head), sizeof head);
    for (int k = 0; k < m_iSize; ++k) {
      const int32_t index = m_pElements[k].first;
      stream.write(reinterpret_cast<const char*>(&index), sizeof index);
      stream.write(reinterpret_cast<const char*>(&m_pElements[k].second), sizeof(T));
    }
    return !stream.fail();
  }
  *this = CSparseVector<T>();
  int32_t head[3] = {-1, -1, -1};
  stream.read(reinterpret_cast<char*>(head), sizeof head);
  const int32_t type = head[0], d = head[1], s = head[2];
  if (!stream || d < 0 || s < 0 || (s > 0 && d == 0)) return false;
  // An index and a value are at least 8 bytes: a count the file cannot hold
  // allocates nothing.
  if (!mlrawio::holds(stream, s, 8)) return false;
  CSparseVector<T> r(d, 0);
  delete[] r.m_pElements;
  r.m_pElements = newPairs<pair_type>(s);
  r.m_iSize = s;
  bool ok = readPairs(stream, type, r.m_pElements, s);
  for (int k = 0; ok && k < s; ++k) ok = r.m_pElements[k].first >= 0 && r.m_pElements[k].first < d;
  if (!ok) return false;
  r.sortPairs();
  *this = r;
  return true;
}

template <class T>
bool CSparseVector<T>::serialize2(CArchiv& archive) {
  if (archive.isLoading()) {
    *this = CSparseVector<T>();
    int32_t d = 0, s = 0;
    archive.loadInt(d);
    archive.loadInt(s);
    if (d < 0 || s < 0 || (s > 0 && d == 0)) return false;
    // Pairs are gathered before the vector is made, as the dense record does.
    std::vector<pair_type> pairs;
    bool ok = true;
    // A bad index does not end the loop, so the rest of the record is still consumed.
    for (int k = 0; k < s; ++k) {
      int32_t index = 0;
      T value{};
      archive.loadInt(index);
      mlrecord::loadValue(archive, value);
      pairs.emplace_back(index, value);
      ok = ok && index >= 0 && index < d;
    }
    if (!ok) return false;
    CSparseVector<T> r(d, s);
    std::copy(pairs.begin(), pairs.end(), r.m_pElements);
    r.sortPairs();
    *this = r;
    return true;
  }
  int32_t d = m_iDim, s = m_iSize;
  archive.storeInt(d);
  archive.separator();
  archive.storeInt(s);
  archive.separator();
  for (int k = 0; k < m_iSize; ++k) {
    int32_t index = m_pElements[k].first;
    archive.storeInt(index);
    mlrecord::storeValue(archive, m_pElements[k].second);
  }
  if (m_iSize != 0) archive.separator();
  return true;
}

template <class T>
CVector<T>* CSparseVector<T>::clone() const {
  return new CSparseVector<T>(*this);
}

namespace {

// Returns a new object that the caller owns. Pairs are copied one for one, so order, stored zeros
// and repeats carry over and no sort is needed.
template <class D, class S>
CSparseVector<D>* convertSparse(const CSparseVector<S>& v) {
  CSparseVector<D>* r = new CSparseVector<D>(v.dimension(), v.getNumNonZero());
  typename CSparseVector<D>::pair_type* q = r->begin();
  for (const auto* p = v.begin(); p != v.end(); ++p, ++q) {
    q->first = p->first;
    q->second = mlarith::fromReal<D>(p->second);
  }
  return r;
}

}  // namespace

template <class T>
CVector<double>* CSparseVector<T>::toDouble() const {
  return convertSparse<double>(*this);
}

template <class T>
CVector<float>* CSparseVector<T>::toFloat() const {
  return convertSparse<float>(*this);
}

// Leaves the pairs alone and marks stored positions in a dense vector: with dimension 5 and pairs
// at 1 and 3, r[1] = 1 and r[3] = 3.
template <class T>
CDenseVector<int> CSparseVector<T>::sort() {
  CDenseVector<int> r(m_iDim);
  for (int k = 0; k < m_iSize; ++k) r[m_pElements[k].first] = m_pElements[k].first;
  return r;
}

template <class T>
CVector<T>& CSparseVector<T>::operator*=(const T& s) {
  // s may refer to a stored value, as operator[] returns one. With values 2 and 3 and s bound to
  // the first, the copy gives 4 and 6; without it the second would become 12.
  const T f = s;
  for (int k = 0; k < m_iSize; ++k) m_pElements[k].second = mlarith::mul(f, m_pElements[k].second);
  return *this;
}

template <class T>
CVector<T>& CSparseVector<T>::operator/=(const T& s) {
  const T d = s;
  if constexpr (std::is_same_v<T, int>) {
    if (d == 0) throw CException("CSparseVector: integer division by zero");
  }
  for (int k = 0; k < m_iSize; ++k) m_pElements[k].second = mlarith::div(m_pElements[k].second, d);
  return *this;
}

template <class T>
CSparseVector<T>& CSparseVector<T>::operator*=(const CVector<T>& v) {
  CVector<T>::operator*=(v);
  return *this;
}

template <class T>
CSparseVector<T>& CSparseVector<T>::operator/=(const CVector<T>& v) {
  CVector<T>::operator/=(v);
  return *this;
}

template <class T>
bool CSparseVector<T>::isNaN() const {
  for (int k = 0; k < m_iSize; ++k)
    if (mlarith::isNaN(m_pElements[k].second)) return true;
  return false;
}

template <class T>
T CSparseVector<T>::euclideanLength(bool squared) const {
  T s = 0;
  for (int k = 0; k < m_iSize; ++k)
    s = mlarith::add(s, mlarith::mul(m_pElements[k].second, m_pElements[k].second));
  return squared ? s : mlarith::sqrtOf(s);
}

// Finds the first pair at or after index. With pairs at 1, 4 and 7, index 5 gives the pair at 7
// and index 8 gives end(), so callers test for end() and then compare the index.
template <class T>
const typename CSparseVector<T>::pair_type* CSparseVector<T>::lowerBound(int index) const {
  return std::lower_bound(m_pElements, m_pElements + m_iSize, pair_type(index, T(0)), cmp_key<T>());
}

template <class T>
const T& CSparseVector<T>::operator[](int index) const {
  requireIndex(index, m_iDim, "CSparseVector::operator[]");
  const pair_type* p = lowerBound(index);
  if (p == end() || p->first != index) return nullElement;
  return p->second;
}

// Unlike operator[], does no range check: an index without a pair, even one outside the dimension,
// gives 0.
template <class T>
T CSparseVector<T>::getElement(int index) const {
  const pair_type* p = lowerBound(index);
  if (p == end() || p->first != index) return T(0);
  return p->second;
}

// index counts stored pairs, not positions, and the new pair may move when sorted: replacing pair
// 0 of positions 1, 4, 7 by position 5 leaves 4, 5, 7.
template <class T>
void CSparseVector<T>::setElement(int index, const pair_type& p) {
  if (index < 0 || index >= m_iSize)
    throw CException("CSparseVector::setElement: pair %d outside %d stored pairs", index, m_iSize);
  requireIndex(p.first, m_iDim, "CSparseVector::setElement");
  m_pElements[index] = p;
  sortPairs();
}

template <class T>
CSparseVector<T> operator*(const CSparseVector<T>& v, const T& s) {
  CSparseVector<T> r(v);
  r *= s;
  // The cast selects the constructor from CVector, which drops zeros; without it the copy
  // constructor would keep them. Scaling finite values by 0 thus leaves no pairs.
  return CSparseVector<T>(static_cast<const CVector<T>&>(r));
}

template <class T>
CSparseVector<T> operator*(const T& s, const CSparseVector<T>& v) {
  return v * s;
}

template <class T>
CSparseVector<T> elementMul(const CSparseVector<T>& v, const CVector<T>& w) {
  CSparseVector<T> r(v);
  r *= w;
  return CSparseVector<T>(static_cast<const CVector<T>&>(r));
}

template <class T>
CSparseVector<T> operator/(const CSparseVector<T>& v, const T& s) {
  CSparseVector<T> r(v);
  r /= s;
  return CSparseVector<T>(static_cast<const CVector<T>&>(r));
}

template class CSparseVector<int>;
template class CSparseVector<float>;
template class CSparseVector<double>;

// Instantiating the class does not instantiate free function templates, so each element type needs
// a line here too.
#define ML_SPARSE_FREE(T)                                                     \
  template CSparseVector<T> operator*(const CSparseVector<T>&, const T&);     \
  template CSparseVector<T> operator*(const T&, const CSparseVector<T>&);     \
  template CSparseVector<T> elementMul(const CSparseVector<T>&, const CVector<T>&); \
  template CSparseVector<T> operator/(const CSparseVector<T>&, const T&);
ML_SPARSE_FREE(int)
ML_SPARSE_FREE(float)
ML_SPARSE_FREE(double)
