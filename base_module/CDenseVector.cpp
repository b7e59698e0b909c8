/*
 * Implements a vector of int, float or double elements held in one contiguous array, which is
 * either the vector's own or a row of a shared CDenseRows block. Once built, a vector changes its
 * storage through replaceArray, which gives up the old storage through releaseArray; the numeric
 * methods just work on m_pData and need not know which kind it is. Element arithmetic goes through
 * the mlarith helpers, so one body serves integer and real types. Operations on a general CVector
 * operand ask the CVectorOperations table for a function that fits both operands.
 */
#include "CDenseVector.h"

#include <algorithm>
#include <vector>
#include <cmath>
#include <cstring>
#include <iostream>
#include <numeric>
#include <type_traits>

#include "CArchiv.h"
#include "CException.h"
#include "CVectorOperations.h"
#include "MLArith.h"
#include "MLMatFile.h"
#include "MLRecord.h"
#include "MLRawIO.h"

using mlarith::add;
using mlarith::mul;
using mlarith::sub;

// A size below 1 gives an empty vector here and in the constructors below, whereas resize throws
// on a negative size.
template <class T>
CDenseVector<T>::CDenseVector(int n) {
  if (n < 1) return;
  m_pData = NEWARRAY<T>(n);
  m_iDimension = n;
}

// A null pointer is accepted only together with n < 1. Otherwise values must hold at least n
// elements, which are copied.
template <class T>
CDenseVector<T>::CDenseVector(int n, const T* values) {
  if (n < 1) return;
  if (!values) throw CException("CDenseVector: no values for %d elements", n);
  m_pData = NEWARRAY<T>(n);
  m_iDimension = n;
  std::copy(values, values + n, m_pData);
}

template <class T>
CDenseVector<T>::CDenseVector(int n, T value) {
  if (n < 1) return;
  m_pData = NEWARRAY<T>(n);
  m_iDimension = n;
  std::fill(m_pData, m_pData + n, value);
}

template <class T>
CDenseVector<T>::CDenseVector(const std::vector<T>& values) {
  const int n = static_cast<int>(values.size());
  if (n < 1) return;
  m_pData = NEWARRAY<T>(n);
  m_iDimension = n;
  std::copy(values.begin(), values.end(), m_pData);
}

// The copy gets an array of its own even when other lies in a row of a block, so it takes no
// reference and counts no change there.
template <class T>
CDenseVector<T>::CDenseVector(const CDenseVector<T>& other) : CVector<T>(other) {
  m_pData = NEWARRAY<T>(other.m_iDimension);
  m_iDimension = other.m_iDimension;
  std::copy(other.m_pData, other.m_pData + m_iDimension, m_pData);
}

// Places the vector in row r and copies width() elements from values into it. The reference taken
// here keeps the block alive until releaseArray gives it back. Neither r nor the length of values
// is checked, so the caller must pass a row inside the block and enough values. A block of width 0
// yields an empty vector that holds no reference.
template <class T>
CDenseVector<T>::CDenseVector(CDenseRows<T>& rows, int r, const T* values) {
  if (rows.width() < 1) return;
  rows.retain();
  m_pRows = &rows;
  m_pData = rows.row(r);
  m_iDimension = rows.width();
  std::copy(values, values + m_iDimension, m_pData);
}

template <class T>
CDenseVector<T>::CDenseVector(const CVector<T>& other) {
  copy(other);
}

template <class T>
CDenseVector<T>::~CDenseVector() {
  releaseArray();
}

// Gives up the storage but leaves m_iDimension as it was, so a caller that goes on using the
// vector must set both, as replaceArray does. A row belongs to its block and must not reach
// delete[].
template <class T>
void CDenseVector<T>::releaseArray() {
  if (m_pRows) {
    // Counted before the release, because release() may free the block. The new count tells the
    // block's owner that its record of which vector sits in which row is out of date.
    m_pRows->changed();
    m_pRows->release();
    m_pRows = nullptr;
  } else {
    delete[] m_pData;
  }
  m_pData = nullptr;
}

// Takes ownership of data, which is later freed with delete[]. The old elements are gone after the
// call, so callers that keep some of them copy them into data first.
template <class T>
void CDenseVector<T>::replaceArray(T* data, int n) {
  releaseArray();
  m_pData = data;
  m_iDimension = n;
}

template <class T>
void CDenseVector<T>::requireSameDimension(const CVector<T>& other, const char* operation) const {
  if (other.dimension() != m_iDimension)
    throw CException("%s: dimensions differ (%d and %d)", operation, m_iDimension,
                     other.dimension());
}

// Makes a new array even when the dimensions agree, so a vector placed in a row leaves it.
// Assignment from a CDenseVector, in contrast, stays in place when it can.
template <class T>
void CDenseVector<T>::copy(const CVector<T>& other) {
  // Without this test the new array would replace the very elements that are to be copied.
  if (&other == this) return;
  // Fetched first: an operand the table does not know leaves this vector as it was.
  auto f = CVectorOperations<T>::getInstance()->getElementCopy(*this, other);
  replaceArray(NEWARRAY<T>(other.dimension()), other.dimension());
  f(*this, other);
}

template <class T>
CDenseVector<T>& CDenseVector<T>::operator=(const CDenseVector<T>& other) {
  if (&other == this) {
    std::cerr << "Copying myself, doing nothing" << std::endl;
    return *this;
  }
  // With equal dimensions the elements are overwritten in place: a vector in a row stays there and
  // no change is counted. With different dimensions it moves to an array of its own.
  if (other.m_iDimension != m_iDimension)
    replaceArray(NEWARRAY<T>(other.m_iDimension), other.m_iDimension);
  std::copy(other.m_pData, other.m_pData + m_iDimension, m_pData);
  return *this;
}

template <class T>
CVector<T>* CDenseVector<T>::clone() const {
  return new CDenseVector<T>(*this);
}

template <class T>
std::string CDenseVector<T>::className() const {
  return "CDenseVector";
}

// The record is the base part, an int32 type tag, an int32 count and then the raw elements as they
// lie in memory. When reading, the stored tag and not T decides how the values are interpreted.
template <class T>
bool CDenseVector<T>::serialize(std::fstream& stream, IO_MODE mode) {
  const bool base = CVector<T>::serialize(stream, mode);
  if (!base) return false;
  if (mode != ML_READ) {
    const int32_t type = this->dataType();
    const int32_t n = m_iDimension;
    stream.write(reinterpret_cast<const char*>(&type), sizeof type);
    stream.write(reinterpret_cast<const char*>(&n), sizeof n);
    if (n > 0)
      stream.write(reinterpret_cast<const char*>(m_pData), static_cast<std::streamsize>(n) * sizeof(T));
    return base;
  }
  // Emptied before the header is read, so a record rejected below leaves an empty vector instead
  // of the old contents.
  replaceArray(nullptr, 0);
  int32_t type = -1;
  int32_t n = 0;
  stream.read(reinterpret_cast<char*>(&type), sizeof type);
  stream.read(reinterpret_cast<char*>(&n), sizeof n);
  // A header that cannot be read and a negative count are both taken as no elements.
  if (!stream || n < 0) n = 0;
  // Values are at least 4 bytes: a count the file cannot hold allocates
  // nothing. A record of an unknown type stores no values and reads as zeros,
  // up to 65536 of them.
  const bool known = type == ML_INT || type == ML_FLOAT || type == ML_DOUBLE;
  if (known ? !mlrawio::holds(stream, n, 4) : n > (1 << 16)) {
    stream.setstate(std::ios::failbit);
    return false;
  }
  replaceArray(NEWARRAY<T>(n), n);
  mlrecord::readValuesOfType(stream, type, m_pData, n);
  return base;
}

// The stored form is the count, a separator, the values and, only if there are values, a closing
// separator.
template <class T>
bool CDenseVector<T>::serialize2(CArchiv& archive) {
  if (archive.isLoading()) {
    int32_t n = 0;
    archive.loadInt(n);
    if (n < 0) n = 0;
    // Values are gathered before the array is made: the count alone does not
    // size it, so a short archive ends (or throws) before a large count costs memory.
    std::vector<T> values;
    for (int i = 0; i < n; ++i) {
      T v{};
      mlrecord::loadValue(archive, v);
      values.push_back(v);
    }
    // The old array is replaced only after every value has been loaded, so an exception during
    // loading leaves the vector unchanged.
    T* data = NEWARRAY<T>(n);
    std::copy(values.begin(), values.end(), data);
    replaceArray(data, n);
    return true;
  }
  int32_t n = m_iDimension;
  archive.storeInt(n);
  archive.separator();
  for (int i = 0; i < m_iDimension; ++i) mlrecord::storeValue(archive, m_pData[i]);
  if (m_iDimension != 0) archive.separator();
  return true;
}

// Written as a column of m_iDimension x 1 doubles, which represent int and float elements exactly.
template <class T>
bool CDenseVector<T>::exportToMatFile(const char* fileName, const char* name, bool append) const {
  std::vector<double> values(m_pData, m_pData + m_iDimension);
  return mlmat::writeVariable(fileName, name, append, m_iDimension, 1, values.data());
}

// Returns 0 on success, the reader's own code if the variable was not read, and -2 for a matrix
// with more than one row and more than one column. The vector is changed only on success.
template <class T>
int CDenseVector<T>::importFromMatFile(const char* fileName, const char* name) {
  int rows = 0, cols = 0;
  std::vector<double> values;
  const int r = mlmat::readVariable(fileName, name, rows, cols, values);
  if (r != mlmat::kRead) return r;
  if (rows > 1 && cols > 1) return -2;
  // Rows and columns are both accepted: 1 x 5 and 5 x 1 give 5 elements, while 0 x 3 gives an
  // empty vector, where the maximum alone would give 3.
  const int m = rows == 0 || cols == 0 ? 0 : std::max(rows, cols);
  T* data = NEWARRAY<T>(m);
  for (int i = 0; i < m; ++i) data[i] = mlarith::fromReal<T>(values[i]);
  replaceArray(data, m);
  return 0;
}

template <class T>
void CDenseVector<T>::dump(std::ostream& stream) const {
  stream << "Vector dim: " << m_iDimension << ": " << std::endl;
  stream << "[ ";
  for (int i = 0; i < m_iDimension; ++i) {
    if constexpr (std::is_same_v<T, int>)
      stream << m_pData[i] << " ";
    else
      stream << static_cast<double>(m_pData[i]) << " ";
  }
  stream << " ]" << std::endl << std::endl;
}

// Copies m_iDimension elements, so values must hold that many; the dimension stays as it is. A
// null pointer is ignored.
template <class T>
void CDenseVector<T>::_setData(const T* values) {
  if (m_iDimension > 0 && values) std::copy(values, values + m_iDimension, m_pData);
}

// Keeps the first min(n, m_iDimension) elements: going from 5 to 3 keeps elements 0 to 2. Even an
// unchanged size makes a new array, which takes the vector out of a shared row.
template <class T>
void CDenseVector<T>::resize(int n) {
  if (n < 0) throw CException("CDenseVector::resize: negative size %d", n);
  T* data = NEWARRAY<T>(n);
  std::copy(m_pData, m_pData + std::min(n, m_iDimension), data);
  replaceArray(data, n);
}

// The old array is replaced last, so other may be this vector: [1, 2] appended to itself gives [1,
// 2, 1, 2].
template <class T>
void CDenseVector<T>::cat(const CDenseVector<T>& other) {
  const int m = other.dimension();
  T* data = NEWARRAY<T>(m_iDimension + m);
  std::copy(m_pData, m_pData + m_iDimension, data);
  for (int i = 0; i < m; ++i) data[m_iDimension + i] = other[i];
  replaceArray(data, m_iDimension + m);
}

template <class T>
void CDenseVector<T>::zeros() {
  std::fill(m_pData, m_pData + m_iDimension, T(0));
}

template <class T>
void CDenseVector<T>::ones() {
  std::fill(m_pData, m_pData + m_iDimension, T(1));
}

template <class T>
void CDenseVector<T>::operator+=(T s) {
  for (int i = 0; i < m_iDimension; ++i) m_pData[i] = add(m_pData[i], s);
}

template <class T>
void CDenseVector<T>::operator-=(T s) {
  for (int i = 0; i < m_iDimension; ++i) m_pData[i] = sub(m_pData[i], s);
}

template <class T>
CVector<T>& CDenseVector<T>::operator*=(const T& s) {
  // Copied because s may refer to an element of this vector. For [2, 3] multiplied by its own
  // element 0, the reference would read 4 after the first step and give 12 instead of 6. The
  // division below copies its divisor for the same reason.
  const T f = s;
  for (int i = 0; i < m_iDimension; ++i) m_pData[i] = mul(m_pData[i], f);
  return *this;
}

template <class T>
CVector<T>& CDenseVector<T>::operator/=(const T& s) {
  const T d = s;
  if constexpr (std::is_same_v<T, int>) {
    // Tested before the loop, so the vector is unchanged when this throws.
    if (d == 0) throw CException("CDenseVector: integer division by zero");
  }
  for (int i = 0; i < m_iDimension; ++i) m_pData[i] = mlarith::div(m_pData[i], d);
  return *this;
}

template <class T>
CDenseVector<T>& CDenseVector<T>::operator*=(const CVector<T>& other) {
  CVector<T>::operator*=(other);
  return *this;
}

template <class T>
CDenseVector<T>& CDenseVector<T>::operator/=(const CVector<T>& other) {
  CVector<T>::operator/=(other);
  return *this;
}

template <class T>
CDenseVector<T>& CDenseVector<T>::operator+=(const CVector<T>& other) {
  // This vector is passed both as the result and as the left operand, so the functions in the
  // table must allow the two to be the same object.
  CVectorOperations<T>::getInstance()->getElementAddition(*this, other)(*this, *this, other);
  return *this;
}

template <class T>
CDenseVector<T>& CDenseVector<T>::operator-=(const CVector<T>& other) {
  CVectorOperations<T>::getInstance()->getElementSubtraction(*this, other)(*this, *this, other);
  return *this;
}

template <class T>
T CDenseVector<T>::sumElements() const {
  T s = 0;
  for (int i = 0; i < m_iDimension; ++i) s = add(s, m_pData[i]);
  return s;
}

// An empty vector gives 0 for int, where dividing by the dimension is not possible, and NaN from 0
// / 0 for the real types.
template <class T>
T CDenseVector<T>::mean() const {
  if constexpr (std::is_same_v<T, int>) {
    if (m_iDimension == 0) return 0;
    return mlarith::div(sumElements(), m_iDimension);
  } else {
    return sumElements() / static_cast<T>(m_iDimension);
  }
}

// The population form, with divisor n, in two passes: [1, 3] has mean 2 and squared deviations
// summing to 2, so the result is sqrt(2 / 2) = 1. For int the deviations are taken from the
// integer mean and the root is cut to an integer.
template <class T>
T CDenseVector<T>::stdDev() const {
  const T m = mean();
  T s = 0;
  for (int i = 0; i < m_iDimension; ++i) {
    const T d = sub(m_pData[i], m);
    s = add(s, mul(d, d));
  }
  if constexpr (std::is_same_v<T, int>) {
    if (m_iDimension == 0) return 0;
    return mlarith::truncToInt(std::sqrt(static_cast<float>(s) / static_cast<float>(m_iDimension)));
  } else {
    return std::sqrt(s / static_cast<T>(m_iDimension));
  }
}

// With squared set the root is left out: [3, 4] gives 25 instead of 5.
template <class T>
T CDenseVector<T>::euclideanLength(bool squared) const {
  T s = 0;
  for (int i = 0; i < m_iDimension; ++i) s = add(s, mul(m_pData[i], m_pData[i]));
  return squared ? s : mlarith::sqrtOf(s);
}

namespace {
template <class T>
inline T absDiff(T x, T y) {
  const T d = sub(x, y);
  return d < 0 ? sub(T(0), d) : d;
}
}  // namespace

template <class T>
T CDenseVector<T>::manhattenDistance(const CDenseVector<T>& y) const {
  requireSameDimension(y, "manhattenDistance");
  T s = 0;
  for (int i = 0; i < m_iDimension; ++i) s = add(s, absDiff(m_pData[i], y.m_pData[i]));
  return s;
}

template <class T>
T CDenseVector<T>::maximumDistance(const CDenseVector<T>& y) const {
  requireSameDimension(y, "maximumDistance");
  T m = 0;
  for (int i = 0; i < m_iDimension; ++i) {
    const T a = absDiff(m_pData[i], y.m_pData[i]);
    // The negated comparison also holds when either side is NaN, so a NaN difference is taken over
    // and the next difference then replaces it.
    if (!(m > a)) m = a;
  }
  return m;
}

template <class T>
T CDenseVector<T>::minElement() const {
  return m_pData[minElementIndex()];
}

template <class T>
T CDenseVector<T>::maxElement() const {
  return m_pData[maxElementIndex()];
}

// The strict comparison returns the first of equal elements: [3, 1, 1] gives 1. An empty vector
// throws, which also keeps minElement from reading outside the array; maxElementIndex works the
// same way.
template <class T>
int CDenseVector<T>::minElementIndex() const {
  if (m_iDimension == 0) throw CException("CDenseVector: no smallest element of an empty vector");
  int k = 0;
  for (int i = 1; i < m_iDimension; ++i)
    if (m_pData[i] < m_pData[k]) k = i;
  return k;
}

template <class T>
int CDenseVector<T>::maxElementIndex() const {
  if (m_iDimension == 0) throw CException("CDenseVector: no largest element of an empty vector");
  int k = 0;
  for (int i = 1; i < m_iDimension; ++i)
    if (m_pData[i] > m_pData[k]) k = i;
  return k;
}

// NaN counts as non-zero, negative zero does not.
template <class T>
int CDenseVector<T>::getNumNonZero() const {
  int k = 0;
  for (int i = 0; i < m_iDimension; ++i)
    if (m_pData[i] != 0) ++k;
  return k;
}

template <class T>
bool CDenseVector<T>::isNaN() const {
  for (int i = 0; i < m_iDimension; ++i)
    if (mlarith::isNaN(m_pData[i])) return true;
  return false;
}

template <class T>
CDenseVector<T> CDenseVector<T>::squareroot() const {
  CDenseVector<T> r(m_iDimension);
  for (int i = 0; i < m_iDimension; ++i) r.m_pData[i] = mlarith::sqrtOf(m_pData[i]);
  return r;
}

// Computed in double for every T and then converted back.
template <class T>
CDenseVector<T> CDenseVector<T>::power(int p) const {
  CDenseVector<T> r(m_iDimension);
  for (int i = 0; i < m_iDimension; ++i)
    r.m_pData[i] = mlarith::fromReal<T>(std::pow(static_cast<double>(m_pData[i]), p));
  return r;
}

// On a tie, or when either element is NaN, the comparison fails and this vector's element is kept.
// The same holds for minElements.
template <class T>
CDenseVector<T> CDenseVector<T>::maxElements(const CDenseVector<T>& y) const {
  requireSameDimension(y, "maxElements");
  CDenseVector<T> r(m_iDimension);
  for (int i = 0; i < m_iDimension; ++i)
    r.m_pData[i] = y.m_pData[i] > m_pData[i] ? y.m_pData[i] : m_pData[i];
  return r;
}

template <class T>
CDenseVector<T> CDenseVector<T>::minElements(const CDenseVector<T>& y) const {
  requireSameDimension(y, "minElements");
  CDenseVector<T> r(m_iDimension);
  for (int i = 0; i < m_iDimension; ++i)
    r.m_pData[i] = y.m_pData[i] < m_pData[i] ? y.m_pData[i] : m_pData[i];
  return r;
}

template <class T>
CDenseVector<T> CDenseVector<T>::subVector(int start, int len) const {
  // Comparing with m_iDimension - len avoids the sum start + len, which could overflow. For
  // dimension 5 and len 2, start 3 passes and start 4 throws.
  if (start < 0 || len < 0 || start > m_iDimension - len)
    throw CException("CDenseVector::subVector: %d elements from %d outside a vector of %d", len,
                     start, m_iDimension);
  CDenseVector<T> r(len);
  std::copy(m_pData + start, m_pData + start + len, r.m_pData);
  return r;
}

// A rotation: the first k elements reappear at the end, so [1, 2, 3, 4, 5] with k = 2 becomes [3,
// 4, 5, 1, 2]. Both k = 0 and k = n return an equal copy.
template <class T>
CDenseVector<T> CDenseVector<T>::shiftLeft(int k) const {
  const int n = m_iDimension;
  if (k < 0 || k > n) throw CException("CDenseVector::shiftLeft: %d outside 0 .. %d", k, n);
  CDenseVector<T> r(n);
  std::copy(m_pData + k, m_pData + n, r.m_pData);
  std::copy(m_pData, m_pData + k, r.m_pData + (n - k));
  return r;
}

// The inverse of shiftLeft for the same k: [1, 2, 3, 4, 5] with k = 2 becomes [4, 5, 1, 2, 3].
template <class T>
CDenseVector<T> CDenseVector<T>::shiftRight(int k) const {
  const int n = m_iDimension;
  if (k < 0 || k > n) throw CException("CDenseVector::shiftRight: %d outside 0 .. %d", k, n);
  CDenseVector<T> r(n);
  std::copy(m_pData + (n - k), m_pData + n, r.m_pData);
  std::copy(m_pData, m_pData + (n - k), r.m_pData + k);
  return r;
}

// Maps each element linearly so that a[i] goes to c[i] and b[i] to d[i]. With a = 2, b = 4, c = 0,
// d = 10 the factor is 10 / 2 = 5 and the offset (0 * 4 - 10 * 2) / 2 = -10, so 3 becomes 5.
// Values outside the source range are not clamped: 5 becomes 15.
template <class T>
CDenseVector<T> CDenseVector<T>::scale(const CDenseVector<T>& a, const CDenseVector<T>& b,
                                       const CDenseVector<T>& c, const CDenseVector<T>& d) const {
  requireSameDimension(a, "scale");
  requireSameDimension(b, "scale");
  requireSameDimension(c, "scale");
  requireSameDimension(d, "scale");
  CDenseVector<T> r(m_iDimension);
  for (int i = 0; i < m_iDimension; ++i) {
    const T w = sub(b.m_pData[i], a.m_pData[i]);
    if constexpr (std::is_same_v<T, int>) {
      if (w == 0) throw CException("CDenseVector::scale: empty source range at %d", i);
    }
    // For int, the factor and the offset are each reduced to an integer before they are applied.
    const T f = mlarith::div(sub(d.m_pData[i], c.m_pData[i]), w);
    const T o = mlarith::div(sub(mul(c.m_pData[i], b.m_pData[i]), mul(d.m_pData[i], a.m_pData[i])), w);
    r.m_pData[i] = add(mul(m_pData[i], f), o);
  }
  return r;
}

// Sorts in place and returns, for each new position, the index the element had before: [30, 10,
// 20] becomes [10, 20, 30] and the result is [1, 2, 0].
template <class T>
CDenseVector<int> CDenseVector<T>::sort() {
  const int n = dimension();
  // The keys keep the original values while the loop at the end overwrites m_pData. A double holds
  // every int and float exactly, so nothing is lost on the way back.
  std::vector<double> key(n);
  for (int i = 0; i < n; ++i) key[i] = static_cast<double>(m_pData[i]);
  std::vector<int> perm(n);
  std::iota(perm.begin(), perm.end(), 0);
  // Ascending; equal keys keep their order; NaN sorts last.
  std::stable_sort(perm.begin(), perm.end(), [&key](int p, int q) {
    const double x = key[p], y = key[q];
    // NaN needs its own rules, since a plain x < y would make it equivalent to every number and
    // break the ordering stable_sort requires. Two NaN values count as equal.
    if (std::isnan(x)) return false;
    if (std::isnan(y)) return true;
    return x < y;
  });
  CDenseVector<int> r(n);
  for (int j = 0; j < n; ++j) {
    r[j] = perm[j];
    m_pData[j] = static_cast<T>(key[perm[j]]);
  }
  return r;
}

template <class T>
std::vector<T> CDenseVector<T>::toSTL() const {
  return std::vector<T>(m_pData, m_pData + m_iDimension);
}

// The caller owns the returned vector and must delete it; the same goes for toFloat.
template <class T>
CVector<double>* CDenseVector<T>::toDouble() const {
  const int n = dimension();
  CDenseVector<double>* r = new CDenseVector<double>(n);
  for (int i = 0; i < n; ++i) r->setElement(i, static_cast<double>(getElement(i)));
  return r;
}

// Elements of type double, and int values too large for a float's precision, are rounded.
template <class T>
CVector<float>* CDenseVector<T>::toFloat() const {
  const int n = dimension();
  CDenseVector<float>* r = new CDenseVector<float>(n);
  for (int i = 0; i < n; ++i) r->setElement(i, static_cast<float>(getElement(i)));
  return r;
}

// The operands may be of any kind the table has an addition for; the result is dense and takes its
// dimension from a.
template <class T>
CDenseVector<T> operator+(const CVector<T>& a, const CVector<T>& b) {
  CDenseVector<T> r(a.dimension());
  CVectorOperations<T>::getInstance()->getElementAddition(a, b)(r, a, b);
  return r;
}

template <class T>
CDenseVector<T> operator/(const CVector<T>& a, const T& s) {
  CDenseVector<T> r(a);
  r /= s;
  return r;
}

template <class T>
CDenseVector<T> elementMul(const CDenseVector<T>& a, const CDenseVector<T>& b) {
  if (a.dimension() != b.dimension())
    throw CException("elementMul: dimensions differ (%d and %d)", a.dimension(), b.dimension());
  CDenseVector<T> r(a.dimension());
  for (int i = 0; i < a.dimension(); ++i) r[i] = mul(a[i], b[i]);
  return r;
}

// The template bodies are visible only in this translation unit, so other code can link only
// against the types instantiated here.
template class CDenseVector<int>;
template class CDenseVector<float>;
template class CDenseVector<double>;

// Instantiating the class does not instantiate these free functions, so each needs its own line;
// the sum and the quotient exist for float and double only.
template CDenseVector<float> operator+(const CVector<float>&, const CVector<float>&);
template CDenseVector<double> operator+(const CVector<double>&, const CVector<double>&);
template CDenseVector<float> operator/(const CVector<float>&, const float&);
template CDenseVector<double> operator/(const CVector<double>&, const double&);
template CDenseVector<int> elementMul(const CDenseVector<int>&, const CDenseVector<int>&);
template CDenseVector<float> elementMul(const CDenseVector<float>&, const CDenseVector<float>&);
template CDenseVector<double> elementMul(const CDenseVector<double>&, const CDenseVector<double>&);
