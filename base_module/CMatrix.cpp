/*
 * Implements a dense matrix over one flat column-major array, together with its file formats,
 * block edits, arithmetic and LU-based operations. Constructors, assignment, resizing and reading
 * all reach allocate, which sets the pointer and both dimensions together, so other code can take
 * rows * columns as the array length. New arrays come back uninitialised, and callers fill or zero
 * them afterwards. Determinant and inverse share one in-place LU routine and each interpret its
 * recorded row exchanges. Free operators write into a fresh result, and the instantiations at the
 * end fix which element types exist.
 */
#include "CMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "CException.h"
#include "MLArith.h"
#include "MLMatFile.h"
#include "MLPacket.h"
#include "MLRecord.h"
#include "CArchiv.h"
#include "MLRawIO.h"

using mlarith::add;
using mlarith::mul;
using mlarith::sub;

namespace {

// Widens rows before multiplying, so the product is formed in 64 bits: 50000 x 50000 gives
// 2500000000, which a 32-bit int cannot hold.
int64_t elementCount(int rows, int cols) { return static_cast<int64_t>(rows) * cols; }

}  // namespace

// Replaces the array and shape without keeping or initialising elements. The new array is obtained
// before the old one is freed, so if new throws, the matrix still has its previous data and
// dimensions. An empty shape such as 0 x 5 keeps its dimensions but has a null pointer.
template <class T>
void CMatrix<T>::allocate(int rows, int cols) {
  if (rows < 0 || cols < 0) throw CException("CMatrix: negative shape %d x %d", rows, cols);
  const int64_t n = elementCount(rows, cols);
  T* data = n > 0 ? new T[n] : nullptr;
  delete[] m_pData;
  m_pData = data;
  m_iRows = rows;
  m_iCols = cols;
}

template <class T>
CMatrix<T>::CMatrix(int rows, int cols, bool zero) {
  allocate(rows, cols);
  if (zero) zeros();
}

template <class T>
CMatrix<T>::CMatrix(const CMatrix<T>& other) : CObject<T>() {
  allocate(other.m_iRows, other.m_iCols);
  std::copy(other.m_pData, other.m_pData + elementCount(m_iRows, m_iCols), m_pData);
}

// Reuses the present array when the shapes agree. Self-assignment depends on this: equal shapes
// skip allocate, which would otherwise free the very data to be copied.
template <class T>
CMatrix<T>& CMatrix<T>::operator=(const CMatrix<T>& other) {
  if (other.m_iRows != m_iRows || other.m_iCols != m_iCols) allocate(other.m_iRows, other.m_iCols);
  if (&other != this) std::copy(other.m_pData, other.m_pData + elementCount(m_iRows, m_iCols), m_pData);
  return *this;
}

template <class T>
CMatrix<T>::~CMatrix() {
  delete[] m_pData;
}

template <class T>
std::string CMatrix<T>::className() const {
  return "CMatrix";
}

// The record is three 32-bit integers (element type, rows, columns) followed by the raw values in
// storage order. The type tag lets the reading side convert values written from a matrix of
// another element type.
template <class T>
bool CMatrix<T>::serialize(std::fstream& stream, IO_MODE mode) {
  if (!CObject<T>::serialize(stream, mode)) return false;
  if (mode != ML_READ) {
    const int32_t head[3] = {this->dataType(), m_iRows, m_iCols};
    stream.write(reinterpret_cast<const char*>(head), sizeof head);
    const int64_t n = elementCount(m_iRows, m_iCols);
    if (n > 0) stream.write(reinterpret_cast<const char*>(m_pData), static_cast<std::streamsize>(n * sizeof(T)));
    return true;
  }
  int32_t type = 0, rows = 0, cols = 0;
  if (!stream.read(reinterpret_cast<char*>(&type), sizeof type)) type = 0;
  stream.read(reinterpret_cast<char*>(&rows), sizeof rows);
  stream.read(reinterpret_cast<char*>(&cols), sizeof cols);
  // A truncated or negative header becomes an empty shape, so the element count below cannot be
  // negative.
  if (!stream || rows < 0 || cols < 0) rows = cols = 0;
  const int64_t n = elementCount(rows, cols);
  // Values are at least 4 bytes: a shape the file cannot hold allocates nothing.
  if (!mlrawio::holds(stream, n, 4)) {
    allocate(0, 0);
    stream.setstate(std::ios::failbit);
    return false;
  }
  allocate(rows, cols);
  // allocate leaves the elements uninitialised; zeroing first gives a defined value to whatever
  // the read does not fill.
  zeros();
  mlrecord::readValuesOfType(stream, type, m_pData, n);
  return true;
}

// The archive holds rows, columns and then the elements row by row, whereas serialize writes them
// column by column. Both directions must keep the same order, because the values carry no
// positions.
template <class T>
bool CMatrix<T>::serialize2(CArchiv& archive) {
  if (archive.isLoading()) {
    int32_t rows = 0, cols = 0;
    archive.loadInt(rows);
    archive.loadInt(cols);
    if (rows < 0 || cols < 0) rows = cols = 0;
    // Elements are gathered before the matrix is made, as the vector records do.
    const int64_t n = elementCount(rows, cols);
    std::vector<T> values;
    for (int64_t k = 0; k < n; ++k) {
      T v{};
      mlrecord::loadValue(archive, v);
      values.push_back(v);
    }
    allocate(rows, cols);
    // Row by row in the archive; no pass over the rows of an empty matrix.
    for (int64_t k = 0; k < n; ++k) (*this)(static_cast<int>(k / cols), static_cast<int>(k % cols)) = values[k];
    return true;
  }
  int32_t rows = m_iRows, cols = m_iCols;
  archive.storeInt(rows);
  archive.separator();
  archive.storeInt(cols);
  archive.separator();
  if (elementCount(m_iRows, m_iCols) != 0 && m_iRows >= 1) {
    for (int r = 0; r < m_iRows; ++r) {
      for (int c = 0; c < m_iCols; ++c) mlrecord::storeValue(archive, (*this)(r, c));
      archive.separator();
    }
  }
  return true;
}

// Widens the elements to double and passes them on in column-major order.
template <class T>
bool CMatrix<T>::exportToMatFile(const char* fileName, const char* name, bool append) const {
  std::vector<double> values(m_pData, m_pData + elementCount(m_iRows, m_iCols));
  return mlmat::writeVariable(fileName, name, append, m_iRows, m_iCols, values.data());
}

// The matrix is resized only after a successful read, so on failure it is unchanged and the
// reader's code is returned. Success gives 0, with each double converted to T.
template <class T>
int CMatrix<T>::importFromMatFile(const char* fileName, const char* name) {
  int rows = 0, cols = 0;
  std::vector<double> values;
  const int r = mlmat::readVariable(fileName, name, rows, cols, values);
  if (r != mlmat::kRead) return r;
  resize(rows, cols, false);
  for (size_t k = 0; k < values.size(); ++k) m_pData[k] = mlarith::fromReal<T>(values[k]);
  return 0;
}

template <class T>
void CMatrix<T>::dump(std::ostream& stream) const {
  stream << m_iRows << "x" << m_iCols << " matrix:" << std::endl;
  for (int r = 0; r < m_iRows; ++r) {
    stream << "[ ";
    for (int c = 0; c < m_iCols; ++c) {
      // This setting stays on the caller's stream after dump returns.
      stream.precision(5);
      if constexpr (std::is_same_v<T, int>)
        stream << (*this)(r, c) << " ";
      else
        stream << static_cast<double>((*this)(r, c)) << " ";
    }
    stream << " ]" << std::endl;
  }
  stream << std::endl;
}

// Writes the shape and then the values in storage order, column by column, separated by spaces. A
// file that cannot be opened is skipped silently.
template <class T>
void save(const CMatrix<T>& matrix, const char* fileName) {
  std::ofstream out(fileName, std::ios::trunc);
  if (!out) return;
  out << matrix.rows() << " " << matrix.columns() << " ";
  const int64_t n = elementCount(matrix.rows(), matrix.columns());
  for (int64_t k = 0; k < n; ++k) out << static_cast<double>(matrix._data()[k]) << " ";
}

// Reads what save wrote. Any failure, whether a missing file, a bad shape or too few values,
// returns before the final assignment, so the target matrix keeps its old contents.
template <class T>
void load(CMatrix<T>& matrix, const char* fileName) {
  std::ifstream in(fileName);
  int rows = -1, cols = -1;
  if (!(in >> rows >> cols) || rows < 0 || cols < 0) return;
  // The values are collected as they are read, so a shape the file does not
  // hold allocates nothing beyond the file's own values.
  const int64_t n = elementCount(rows, cols);
  std::vector<T> values;
  // Reserves at most 65536 elements up front; a larger matrix grows the vector as its values
  // really arrive.
  values.reserve(static_cast<size_t>(std::min<int64_t>(n, 1 << 16)));
  for (int64_t k = 0; k < n; ++k) {
    double v;
    if (!(in >> v)) return;
    values.push_back(mlarith::fromReal<T>(v));
  }
  CMatrix<T> m(rows, cols, false);
  std::copy(values.begin(), values.end(), m._data());
  matrix = m;
}

template <class T>
void CMatrix<T>::resize(int rows, int cols, bool keep) {
  if (rows < 0 || cols < 0) throw CException("CMatrix::resize: negative shape %d x %d", rows, cols);
  if (!keep) {
    allocate(rows, cols);
    return;
  }
  // The copy is needed because allocate frees the current array and a changed row count moves
  // elements. Going from 2 x 3 to 3 x 2 keeps the common 2 x 2 corner, and element (1, 1) moves
  // from index 3 to index 4.
  CMatrix<T> old(*this);
  allocate(rows, cols);
  const int nr = std::min(rows, old.m_iRows);
  const int nc = std::min(cols, old.m_iCols);
  for (int c = 0; c < nc; ++c)
    for (int r = 0; r < nr; ++r) (*this)(r, c) = old(r, c);
}

template <class T>
void CMatrix<T>::zeros() {
  std::fill(m_pData, m_pData + elementCount(m_iRows, m_iCols), T(0));
}

template <class T>
void CMatrix<T>::setData(const T* source, bool ownOrder) {
  const int64_t n = elementCount(m_iRows, m_iCols);
  if (n == 0) return;
  if (!source) throw CException("CMatrix::setData: no values");
  if (ownOrder) {
    std::copy(source, source + n, m_pData);
    return;
  }
  // Row-by-row input is reordered here: for a 2 x 3 matrix, source[3] is element (1, 0), which
  // lands at array index 1.
  for (int r = 0; r < m_iRows; ++r)
    for (int c = 0; c < m_iCols; ++c) (*this)(r, c) = source[static_cast<int64_t>(r) * m_iCols + c];
}

template <class T>
CMatrix<T> CMatrix<T>::operator()(int r0, int c0, int nr, int nc) const {
  // The bounds are tested by subtraction because r0 + nr could overflow an int. With 4 rows, r0 =
  // 3 and nr = 2 give 3 > 2 and throw. An empty block may start just past the last row or column.
  if (r0 < 0 || c0 < 0 || nr < 0 || nc < 0 || r0 > m_iRows - nr || c0 > m_iCols - nc)
    throw CException("CMatrix: block %d x %d at (%d, %d) outside a %d x %d matrix", nr, nc, r0, c0,
                     m_iRows, m_iCols);
  CMatrix<T> b(nr, nc, false);
  for (int j = 0; j < nc; ++j)
    for (int i = 0; i < nr; ++i) b(i, j) = (*this)(r0 + i, c0 + j);
  return b;
}

// Uses the same subtraction test as the block operator, and checks everything before writing, so a
// rejected insert changes nothing.
template <class T>
void CMatrix<T>::insert(int r0, int c0, const CMatrix<T>& m) {
  if (r0 < 0 || c0 < 0 || r0 > m_iRows - m.m_iRows || c0 > m_iCols - m.m_iCols)
    throw CException("CMatrix::insert: %d x %d at (%d, %d) outside a %d x %d matrix", m.m_iRows,
                     m.m_iCols, r0, c0, m_iRows, m_iCols);
  for (int j = 0; j < m.m_iCols; ++j)
    for (int i = 0; i < m.m_iRows; ++i) (*this)(r0 + i, c0 + j) = m(i, j);
}

template <class T>
void CMatrix<T>::replicateMatrix(int m, int n, const CMatrix<T>& a) {
  if (m < 0 || n < 0) throw CException("CMatrix::replicateMatrix: negative count %d x %d", m, n);
  const CMatrix<T> source(a);  // a may be this matrix
  // Tile (i, j) starts at (i * source rows, j * source columns). A 2 x 3 source with m = n = 2
  // makes a 4 x 6 matrix whose last tile starts at (2, 3). The tiles cover every element, so
  // nothing of the uninitialised array remains.
  resize(source.m_iRows * m, source.m_iCols * n, false);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) insert(i * source.m_iRows, j * source.m_iCols, source);
}

template <class T>
CDenseVector<T> CMatrix<T>::getRow(int r) const {
  if (r < 0 || r >= m_iRows) throw CException("CMatrix::getRow: row %d of %d", r, m_iRows);
  CDenseVector<T> v(m_iCols);
  for (int c = 0; c < m_iCols; ++c) v[c] = (*this)(r, c);
  return v;
}

template <class T>
CDenseVector<T> CMatrix<T>::getColumn(int c) const {
  if (c < 0 || c >= m_iCols) throw CException("CMatrix::getColumn: column %d of %d", c, m_iCols);
  CDenseVector<T> v(m_iRows);
  for (int r = 0; r < m_iRows; ++r) v[r] = (*this)(r, c);
  return v;
}

// Names the calling operation in the exception; the diagonal, trace, LU, determinant and inverse
// methods call it before touching elements.
template <class T>
void CMatrix<T>::requireSquare(const char* operation) const {
  if (m_iRows != m_iCols)
    throw CException("CMatrix::%s: the matrix is %d x %d, not square", operation, m_iRows, m_iCols);
}

template <class T>
CDenseVector<T> CMatrix<T>::getDiagonal() const {
  requireSquare("getDiagonal");
  CDenseVector<T> v(m_iRows);
  for (int i = 0; i < m_iRows; ++i) v[i] = (*this)(i, i);
  return v;
}

template <class T>
void CMatrix<T>::setRow(int r, const CDenseVector<T>& v) {
  if (r < 0 || r >= m_iRows) throw CException("CMatrix::setRow: row %d of %d", r, m_iRows);
  const CVector<T>& x = v;
  for (int c = 0; c < m_iCols; ++c) (*this)(r, c) = x[c];
}

template <class T>
void CMatrix<T>::setColumn(int c, const CDenseVector<T>& v) {
  if (c < 0 || c >= m_iCols) throw CException("CMatrix::setColumn: column %d of %d", c, m_iCols);
  for (int r = 0; r < m_iRows; ++r) (*this)(r, c) = v[r];
}

template <class T>
void CMatrix<T>::setDiagonal(T value) {
  requireSquare("setDiagonal");
  for (int i = 0; i < m_iRows; ++i) (*this)(i, i) = value;
}

template <class T>
void CMatrix<T>::setDiagonal(const CDenseVector<T>& v) {
  requireSquare("setDiagonal");
  for (int i = 0; i < m_iRows; ++i) (*this)(i, i) = v[i];
}

template <class T>
T CMatrix<T>::trace() const {
  requireSquare("trace");
  T s = 0;
  for (int i = 0; i < m_iCols; ++i) s = add(s, (*this)(i, i));
  return s;
}

template <class T>
T CMatrix<T>::sumElements() const {
  T s = 0;
  for (int r = 0; r < m_iRows; ++r)
    for (int c = 0; c < m_iCols; ++c) s = add(s, (*this)(r, c));
  return s;
}

// The strict comparison keeps the first of equal elements in row-by-row order. A NaN later in the
// matrix is passed over, but a NaN at (0, 0) stays the result because no comparison with it is
// true. r and c are not written when the matrix is empty and the call throws.
template <class T>
T CMatrix<T>::minElement(int& r, int& c) const {
  if (!m_pData || m_iRows * m_iCols == 0) throw CException("CMatrix::minElement: empty matrix");
  T best = (*this)(0, 0);
  r = c = 0;
  for (int i = 0; i < m_iRows; ++i)
    for (int j = 0; j < m_iCols; ++j)
      if ((*this)(i, j) < best) {
        best = (*this)(i, j);
        r = i;
        c = j;
      }
  return best;
}

template <class T>
T CMatrix<T>::maxElement(int& r, int& c) const {
  if (!m_pData || m_iRows * m_iCols == 0) throw CException("CMatrix::maxElement: empty matrix");
  T best = (*this)(0, 0);
  r = c = 0;
  for (int i = 0; i < m_iRows; ++i)
    for (int j = 0; j < m_iCols; ++j)
      if ((*this)(i, j) > best) {
        best = (*this)(i, j);
        r = i;
        c = j;
      }
  return best;
}

// Takes the square root of the sum of squares; element positions do not matter, so it runs
// straight over the flat array.
template <class T>
T CMatrix<T>::frobeniusNorm() const {
  T s = 0;
  const int64_t n = elementCount(m_iRows, m_iCols);
  for (int64_t k = 0; k < n; ++k) s = add(s, mul(m_pData[k], m_pData[k]));
  return mlarith::sqrtOf(s);
}

template <class T>
bool CMatrix<T>::isNaN() const {
  const int64_t n = elementCount(m_iRows, m_iCols);
  for (int64_t k = 0; k < n; ++k)
    if (mlarith::isNaN(m_pData[k])) return true;
  return false;
}

// s is taken by value, so passing one of this matrix's own elements still scales the whole matrix
// by the original number.
template <class T>
void CMatrix<T>::operator*=(T s) {
  const int64_t n = elementCount(m_iRows, m_iCols);
  for (int64_t k = 0; k < n; ++k) m_pData[k] = mul(m_pData[k], s);
}

template <class T>
void CMatrix<T>::operator+=(T s) {
  const int64_t n = elementCount(m_iRows, m_iCols);
  for (int64_t k = 0; k < n; ++k) m_pData[k] = add(m_pData[k], s);
}

template <class T>
void CMatrix<T>::operator-=(T s) {
  const int64_t n = elementCount(m_iRows, m_iCols);
  for (int64_t k = 0; k < n; ++k) m_pData[k] = sub(m_pData[k], s);
}

template <class T>
void CMatrix<T>::operator/=(T s) {
  // Only int needs this test, as integer division by zero is undefined. It comes before the loop,
  // so the matrix is unchanged when it throws.
  if constexpr (std::is_same_v<T, int>) {
    if (s == 0) throw CException("CMatrix: integer division by zero");
  }
  const int64_t n = elementCount(m_iRows, m_iCols);
  for (int64_t k = 0; k < n; ++k) m_pData[k] = mlarith::div(m_pData[k], s);
}

// Compares element counts, not shapes. The callers then pair elements by storage index, so a 2 x 3
// matrix accepts a 3 x 2 one, and its element (0, 1) at index 2 meets the other's (2, 0).
template <class T>
void CMatrix<T>::requireElements(const CMatrix<T>& other, const char* operation) const {
  if (elementCount(other.m_iRows, other.m_iCols) < elementCount(m_iRows, m_iCols))
    throw CException("%s: a %d x %d matrix has fewer elements than a %d x %d one", operation,
                     other.m_iRows, other.m_iCols, m_iRows, m_iCols);
}

template <class T>
void CMatrix<T>::operator+=(const CMatrix<T>& other) {
  requireElements(other, "CMatrix::operator+=");
  const int64_t n = elementCount(m_iRows, m_iCols);
  for (int64_t k = 0; k < n; ++k) m_pData[k] = add(m_pData[k], other.m_pData[k]);
}

template <class T>
void CMatrix<T>::operator-=(const CMatrix<T>& other) {
  requireElements(other, "CMatrix::operator-=");
  const int64_t n = elementCount(m_iRows, m_iCols);
  for (int64_t k = 0; k < n; ++k) m_pData[k] = sub(m_pData[k], other.m_pData[k]);
}

template <class T>
CMatrix<T> CMatrix<T>::transpose() const {
  CMatrix<T> t(m_iCols, m_iRows, false);
  for (int c = 0; c < m_iCols; ++c)
    for (int r = 0; r < m_iRows; ++r) t(c, r) = (*this)(r, c);
  return t;
}

namespace {

// Doolittle LU with partial pivoting of a square column-major array a (n x n,
// overwritten: the multipliers below the diagonal, the upper factor on and
// above it). pivots[i] is the row exchanged with row i at step i. Returns
// false when a pivot is zero or negligible against the largest element.
template <class R>
bool luInPlace(R* a, int n, int* pivots) {
  R scale = 0;
  for (int64_t k = 0; k < static_cast<int64_t>(n) * n; ++k) scale = std::max(scale, std::fabs(a[k]));
  // The threshold grows with the matrix's own magnitude and size, so scaling all elements does not
  // change the verdict. For doubles with n = 2 and a largest element of 4 it is about 1.8e-15.
  const R tiny = scale * static_cast<R>(n) * std::numeric_limits<R>::epsilon();
  bool regular = scale > 0 || n == 0;
  auto at = [a, n](int r, int c) -> R& { return a[static_cast<int64_t>(c) * n + r]; };
  for (int i = 0; i < n; ++i) {
    int p = i;
    for (int r = i + 1; r < n; ++r)
      if (std::fabs(at(r, i)) > std::fabs(at(p, i))) p = r;
    pivots[i] = p;
    // Whole rows are exchanged, including the multipliers already stored on the left, so that each
    // multiplier stays with its row.
    if (p != i)
      for (int c = 0; c < n; ++c) std::swap(at(i, c), at(p, c));
    const R pivot = at(i, i);
    // Written as a negated comparison so that a NaN pivot also counts as not regular.
    if (!(std::fabs(pivot) > tiny)) {
      regular = false;
      // Skips the division by an exact zero. A tiny nonzero pivot only clears the flag, and the
      // elimination goes on with it.
      if (pivot == 0) continue;
    }
    for (int r = i + 1; r < n; ++r) at(r, i) /= pivot;
    // Subtracts the pivot row's multiples from the remaining block, one column at a time to follow
    // the storage order. For rows (1, 2) and (3, 4), the exchange puts 3 on top, the multiplier is
    // 1/3, and the last element becomes 2 - 4/3 = 2/3, with pivots 1, 1.
    for (int c = i + 1; c < n; ++c) {
      const R f = at(i, c);
      if (f == 0) continue;
      for (int r = i + 1; r < n; ++r) at(r, c) -= at(r, i) * f;
    }
  }
  return regular;
}

}  // namespace

template <class T>
int CMatrix<T>::calcLUFactorization(CMatrix<T>& lower, CMatrix<T>& upper,
                                    CDenseVector<int>& pivots) const {
  requireSquare("calcLUFactorization");
  if constexpr (std::is_same_v<T, int>) {
    throw CException("CMatrix::calcLUFactorization: no LU factors in int");
  } else {
    const int n = m_iRows;
    // Factorising a copy keeps this matrix intact and allows lower or upper to be this same
    // matrix, since the results are complete before either is resized.
    CMatrix<T> lu(*this);
    CDenseVector<int> piv(n);
    const bool regular = luInPlace(lu.m_pData, n, piv._data());
    lower.resize(n, n, false);
    upper.resize(n, n, false);
    lower.zeros();
    upper.zeros();
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < n; ++r) {
        // The packed result is split here: strictly below the diagonal are the multipliers, the
        // rest is the upper factor. The unit diagonal is not stored in the packed form and is
        // added afterwards.
        if (r > c)
          lower(r, c) = lu(r, c);
        else
          upper(r, c) = lu(r, c);
      }
    for (int i = 0; i < n; ++i) lower(i, i) = T(1);
    pivots = piv;
    return regular ? 1 : 0;
  }
}

// Multiplies the upper factor's diagonal and flips the sign once for each real row exchange. For
// rows (1, 2) and (3, 4) the diagonal is 3 and 2/3 and one exchange took place, giving -2. The
// regular flag is not consulted, so a nearly singular matrix yields the product of its small
// pivots.
template <class T>
T CMatrix<T>::determinant() const {
  requireSquare("determinant");
  const int n = m_iRows;
  if constexpr (std::is_same_v<T, int>) {
    CMatrix<double> d(n, n, false);
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < n; ++r) d(r, c) = (*this)(r, c);
    // Elimination divides, so even an integer determinant can come out slightly off a whole
    // number; rounding must precede the truncation, or 1.9999 would become 1.
    return mlarith::truncToInt(std::round(d.determinant()));
  } else {
    CMatrix<T> lower, upper;
    CDenseVector<int> pivots(0);
    calcLUFactorization(lower, upper, pivots);
    T product = 1;
    for (int i = 0; i < n; ++i) product *= upper(i, i);
    T sign = 1;
    for (int i = 0; i < pivots.dimension(); ++i)
      if (pivots[i] != i) sign = -sign;
    return sign * product;
  }
}

// Factorises a copy, applies the recorded exchanges to an identity matrix, then solves for each
// column of the inverse in place. A negligible pivot throws just as a zero one does.
template <class T>
CMatrix<T> CMatrix<T>::invert() const {
  requireSquare("invert");
  if constexpr (std::is_same_v<T, int>) {
    throw CException("CMatrix::invert: no inverse in int");
  } else {
    const int n = m_iRows;
    CMatrix<T> lu(*this);
    std::vector<int> piv(n);
    if (!luInPlace(lu.m_pData, n, piv.data())) throw CException("CMatrix::invert: the matrix is singular");
    // Solve lu * X = P * I column by column.
    CMatrix<T> inv(n, n, true);
    for (int i = 0; i < n; ++i) inv(i, i) = T(1);
    // The exchanges must be replayed in ascending order, as they were made, because a later one
    // may move a row that an earlier one placed.
    for (int i = 0; i < n; ++i)
      if (piv[i] != i)
        for (int c = 0; c < n; ++c) std::swap(inv(i, c), inv(piv[i], c));
    for (int c = 0; c < n; ++c) {
      T* x = inv.m_pData + static_cast<int64_t>(c) * n;
      // Forward substitution with the lower factor; its diagonal is 1, so there is no division.
      // Zero entries, common in identity columns, are skipped.
      for (int k = 0; k < n; ++k) {
        const T f = x[k];
        if (f == 0) continue;
        for (int r = k + 1; r < n; ++r) x[r] -= lu(r, k) * f;
      }
      // Back substitution from the last row up. lu(k, k) is nonzero here because luInPlace has
      // accepted every pivot.
      for (int k = n - 1; k >= 0; --k) {
        x[k] /= lu(k, k);
        const T f = x[k];
        if (f == 0) continue;
        for (int r = 0; r < k; ++r) x[r] -= lu(r, k) * f;
      }
    }
    return inv;
  }
}

// ---- free functions ----------------------------------------------------------

namespace {

// Pairs elements by storage index and returns a's shape; any elements b has beyond a's count are
// ignored.
template <class T, class F>
CMatrix<T> elementWise(const CMatrix<T>& a, const CMatrix<T>& b, const char* operation, F f) {
  if (elementCount(b.rows(), b.columns()) < elementCount(a.rows(), a.columns()))
    throw CException("%s: a %d x %d matrix has fewer elements than a %d x %d one", operation, b.rows(),
                     b.columns(), a.rows(), a.columns());
  CMatrix<T> r(a.rows(), a.columns(), false);
  const int64_t n = elementCount(a.rows(), a.columns());
  for (int64_t k = 0; k < n; ++k) r._data()[k] = f(a._data()[k], b._data()[k]);
  return r;
}

// Applies f to each element of a and puts the results into a new matrix of the same shape.
template <class T, class F>
CMatrix<T> withScalar(const CMatrix<T>& a, F f) {
  CMatrix<T> r(a.rows(), a.columns(), false);
  const int64_t n = elementCount(a.rows(), a.columns());
  for (int64_t k = 0; k < n; ++k) r._data()[k] = f(a._data()[k]);
  return r;
}

// c = a * b for column-major arrays (a: m x K, b: K x n, c: m x n). Every
// element is the sum over k ascending of a(i, k) * b(k, j), started at 0 and
// not fused, the same in the blocked part and at the edges.
template <class T>
void multiplyInto(const T* a, const T* b, T* c, int m, int K, int n) {
  using P = typename mlpacket::Packet<T>::type;
  constexpr int W = mlpacket::Packet<T>::width;
  constexpr int MR = 2 * W;  // rows of a register block
  constexpr int NR = 4;      // columns of a register block
  // Rows and columns beyond the last full block are left to the edge loop. If W were 4, MR would
  // be 8, so m = 19 gives mBlocked = 16, and n = 10 gives nBlocked = 8.
  const int mBlocked = m - m % MR;
  const int nBlocked = n - n % NR;
  for (int i = 0; i < mBlocked; i += MR) {
    for (int j = 0; j < nBlocked; j += NR) {
      // Holds the running sums of one MR x NR block across all k, so c is written once per block.
      // With K = 0 the zeros are stored, which matters because c arrives uninitialised.
      P acc[NR][2] = {};
      const T* bj = b + static_cast<int64_t>(j) * K;
      for (int k = 0; k < K; ++k) {
        const T* ak = a + static_cast<int64_t>(k) * m + i;
        const P a0 = mlpacket::load(ak);
        const P a1 = mlpacket::load(ak + W);
        for (int q = 0; q < NR; ++q) {
          const P bq = mlpacket::broadcast(bj[static_cast<int64_t>(q) * K + k]);
          acc[q][0] += a0 * bq;
          acc[q][1] += a1 * bq;
        }
      }
      for (int q = 0; q < NR; ++q) {
        T* cq = c + static_cast<int64_t>(j + q) * m + i;
        mlpacket::store(cq, acc[q][0]);
        mlpacket::store(cq + W, acc[q][1]);
      }
    }
  }
  // Edges: the plain loop.
  for (int j = 0; j < n; ++j) {
    // Columns inside the blocked range need only their leftover rows, the remaining columns need
    // all rows; together with the blocks this writes each element of c exactly once.
    const int iStart = j < nBlocked ? mBlocked : 0;
    for (int i = iStart; i < m; ++i) {
      T s = 0;
      for (int k = 0; k < K; ++k) s += a[static_cast<int64_t>(k) * m + i] * b[static_cast<int64_t>(j) * K + k];
      c[static_cast<int64_t>(j) * m + i] = s;
    }
  }
}

}  // namespace

template <class T>
CMatrix<T> operator+(const CMatrix<T>& a, const CMatrix<T>& b) {
  return elementWise(a, b, "operator+", [](T x, T y) { return x + y; });
}

template <class T>
CMatrix<T> operator-(const CMatrix<T>& a, const CMatrix<T>& b) {
  return elementWise(a, b, "operator-", [](T x, T y) { return x - y; });
}

template <class T>
CMatrix<T> elementMul(const CMatrix<T>& a, const CMatrix<T>& b) {
  return elementWise(a, b, "elementMul", [](T x, T y) { return x * y; });
}

template <class T>
CMatrix<T> elementDiv(const CMatrix<T>& a, const CMatrix<T>& b) {
  return elementWise(a, b, "elementDiv", [](T x, T y) { return x / y; });
}

// Writes the product into a new matrix, so a and b may be the same object: multiplyInto stores
// results while it is still reading its inputs.
template <class T>
CMatrix<T> operator*(const CMatrix<T>& a, const CMatrix<T>& b) {
  if (a.columns() != b.rows())
    throw CException("matrix product: %d x %d times %d x %d", a.rows(), a.columns(), b.rows(), b.columns());
  CMatrix<T> r(a.rows(), b.columns(), false);
  multiplyInto(a._data(), b._data(), r._data(), a.rows(), a.columns(), b.columns());
  return r;
}

template <class T>
CMatrix<T> operator+(const CMatrix<T>& a, const T& s) {
  const T v = s;
  return withScalar(a, [v](T x) { return x + v; });
}

template <class T>
CMatrix<T> operator-(const CMatrix<T>& a, const T& s) {
  const T v = s;
  return withScalar(a, [v](T x) { return x - v; });
}

template <class T>
CMatrix<T> operator*(const CMatrix<T>& a, const T& s) {
  const T v = s;
  return withScalar(a, [v](T x) { return x * v; });
}

template <class T>
CMatrix<T> operator/(const CMatrix<T>& a, const T& s) {
  const T v = s;
  return withScalar(a, [v](T x) { return x / v; });
}

// Adds up the columns of a, each weighted by one component of x, which walks the matrix in storage
// order. Components of x past a's column count are ignored.
template <class T>
CDenseVector<T> operator*(const CMatrix<T>& a, const CVector<T>& x) {
  if (x.dimension() < a.columns())
    throw CException("matrix-vector product: %d components for %d columns", x.dimension(), a.columns());
  // Copying to a dense vector gives a plain array to index, whatever kind of vector x is.
  const CDenseVector<T> copy(x);
  CDenseVector<T> y(a.rows());
  // The loop only adds to y, so it needs y to start out as zeros.
  T* out = y._data();
  const T* in = copy._data();
  const int m = a.rows();
  for (int k = 0; k < a.columns(); ++k) {
    const T* col = a._data() + static_cast<int64_t>(k) * m;
    const T f = in[k];
    for (int i = 0; i < m; ++i) out[i] += col[i] * f;
  }
  return y;
}

template <class T>
CMatrix<T> outerProduct(const CDenseVector<T>& a, const CDenseVector<T>& b) {
  CMatrix<T> r;
  r.resize(a.dimension(), b.dimension(), false);
  const CVector<T>& va = a;
  const CVector<T>& vb = b;
  for (int j = 0; j < vb.dimension(); ++j)
    for (int i = 0; i < va.dimension(); ++i) r(i, j) = va[i] * vb[j];
  return r;
}

// Returns the vector as a single-column matrix. The body sits here because it needs the full
// CMatrix definition, and CMatrix.h itself includes CDenseVector.h.
template <class T>
CMatrix<T> CDenseVector<T>::asMatrix() const {
  CMatrix<T> m(dimension(), 1, false);
  for (int i = 0; i < dimension(); ++i) m(i, 0) = (*this)[i];
  return m;
}

// The template bodies are visible only in this source file, so another element type needs its own
// instantiation here as well as the extern declaration in the header.
template class CMatrix<int>;
template class CMatrix<float>;
template class CMatrix<double>;

template CMatrix<int> CDenseVector<int>::asMatrix() const;
template CMatrix<float> CDenseVector<float>::asMatrix() const;
template CMatrix<double> CDenseVector<double>::asMatrix() const;

// Instantiates the free operators for one element type. It is used for float and double only, so
// int matrices have the member operators but not these.
#define ML_MATRIX_FREE(T)                                                           \
  template CMatrix<T> operator+(const CMatrix<T>&, const CMatrix<T>&);              \
  template CMatrix<T> operator-(const CMatrix<T>&, const CMatrix<T>&);              \
  template CMatrix<T> elementMul(const CMatrix<T>&, const CMatrix<T>&);             \
  template CMatrix<T> elementDiv(const CMatrix<T>&, const CMatrix<T>&);             \
  template CMatrix<T> operator*(const CMatrix<T>&, const CMatrix<T>&);              \
  template CMatrix<T> operator+(const CMatrix<T>&, const T&);                       \
  template CMatrix<T> operator-(const CMatrix<T>&, const T&);                       \
  template CMatrix<T> operator*(const CMatrix<T>&, const T&);                       \
  template CMatrix<T> operator/(const CMatrix<T>&, const T&);                       \
  template CDenseVector<T> operator*(const CMatrix<T>&, const CVector<T>&);         \
  template CMatrix<T> outerProduct(const CDenseVector<T>&, const CDenseVector<T>&);
ML_MATRIX_FREE(float)
template void save(const CMatrix<float>&, const char*);
template void save(const CMatrix<double>&, const char*);
template void load(CMatrix<float>&, const char*);
template void load(CMatrix<double>&, const char*);
ML_MATRIX_FREE(double)
