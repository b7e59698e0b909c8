// CMatrix<T>: a dense matrix stored column by column, element (r, c) at
// index c * rows + r (T = int, float, double). The matrix owns its array and
// copies deeply.
//
// Single-element access (getElement, operator(), setElement) is unchecked:
// indices are the caller's obligation. Block, row, column and diagonal
// operations, element-wise arithmetic and the products check shapes and
// throw CException instead of leaving the array; trace and the diagonal
// operations need a square matrix.
#ifndef ML_CMATRIX_H
#define ML_CMATRIX_H

#include "CDenseVector.h"
#include "CObject.h"

template <class T>
class CMatrix : public CObject<T> {
 public:
  // rows x cols elements, zeroed when zero is true; no array for an empty shape.
  explicit CMatrix(int rows = 0, int cols = 0, bool zero = true);
  CMatrix(const CMatrix<T>& other);
  CMatrix<T>& operator=(const CMatrix<T>& other);
  ~CMatrix() override;

  std::string className() const override;

  // keep true: elements inside both shapes stay in place; other elements
  // (and all of them with keep false) are unspecified.
  void resize(int rows, int cols, bool keep);
  void zeros();
  // rows * columns values, column by column (ownOrder) or row by row.
  void setData(const T* source, bool ownOrder);
  int rows() const { return m_iRows; }
  int columns() const { return m_iCols; }
  T* _data() const { return m_pData; }

  const T& getElement(int r, int c) const { return m_pData[c * m_iRows + r]; }
  T& operator()(int r, int c) { return m_pData[c * m_iRows + r]; }
  const T& operator()(int r, int c) const { return m_pData[c * m_iRows + r]; }
  void setElement(int r, int c, const T& value) { m_pData[c * m_iRows + r] = value; }

  // The nr x nc block starting at (r0, c0).
  CMatrix<T> operator()(int r0, int c0, int nr, int nc) const;
  // m written with its (0, 0) at (r0, c0).
  void insert(int r0, int c0, const CMatrix<T>& m);
  // This matrix becomes m x n copies of a.
  void replicateMatrix(int m, int n, const CMatrix<T>& a);
  CDenseVector<T> getRow(int r) const;
  CDenseVector<T> getColumn(int c) const;
  CDenseVector<T> getDiagonal() const;
  void setRow(int r, const CDenseVector<T>& v);
  void setColumn(int c, const CDenseVector<T>& v);
  void setDiagonal(T value);
  void setDiagonal(const CDenseVector<T>& v);

  T trace() const;
  T sumElements() const;
  // Smallest (largest) element, first in row-by-row order; r, c receive its place.
  T minElement(int& r, int& c) const;
  T maxElement(int& r, int& c) const;
  T frobeniusNorm() const;
  bool isNaN() const;

  void operator*=(T s);
  void operator+=(T s);
  void operator-=(T s);
  void operator/=(T s);
  void operator+=(const CMatrix<T>& other);
  void operator-=(const CMatrix<T>& other);

  CMatrix<T> transpose() const;
  // The inverse by LU factorisation with partial pivoting; throws CException
  // for a singular or non-square matrix (and for int matrices).
  CMatrix<T> invert() const;
  // P * this = lower * upper with row exchanges recorded in pivots (at step i
  // the row exchanged with row i, i itself when none); lower has a unit
  // diagonal. Returns 1 when no pivot vanished, 0 for a singular matrix
  // (whose upper factor then holds a zero on its diagonal). Square float and
  // double matrices only; CException otherwise.
  int calcLUFactorization(CMatrix<T>& lower, CMatrix<T>& upper, CDenseVector<int>& pivots) const;
  // Determinant of a square matrix (int: computed in double and rounded);
  // 1 for a 0 x 0 matrix.
  T determinant() const;

 private:
  void requireSquare(const char* operation) const;
  void requireElements(const CMatrix<T>& other, const char* operation) const;
  void allocate(int rows, int cols);

  int m_iRows = 0;
  int m_iCols = 0;
  T* m_pData = nullptr;
};

// Element-wise results of a's shape; b must hold at least as many elements (float, double).
template <class T>
CMatrix<T> operator+(const CMatrix<T>& a, const CMatrix<T>& b);
template <class T>
CMatrix<T> operator-(const CMatrix<T>& a, const CMatrix<T>& b);
template <class T>
CMatrix<T> elementMul(const CMatrix<T>& a, const CMatrix<T>& b);
template <class T>
CMatrix<T> elementDiv(const CMatrix<T>& a, const CMatrix<T>& b);
// Matrix product; a's columns must equal b's rows (float, double).
template <class T>
CMatrix<T> operator*(const CMatrix<T>& a, const CMatrix<T>& b);
template <class T>
CMatrix<T> operator+(const CMatrix<T>& a, const T& s);
template <class T>
CMatrix<T> operator-(const CMatrix<T>& a, const T& s);
template <class T>
CMatrix<T> operator*(const CMatrix<T>& a, const T& s);
template <class T>
CMatrix<T> operator/(const CMatrix<T>& a, const T& s);
// Matrix-vector product of any vector kind with at least a's columns components.
template <class T>
CDenseVector<T> operator*(const CMatrix<T>& a, const CVector<T>& x);
// a[i] * b[j] at (i, j) (float, double).
template <class T>
CMatrix<T> outerProduct(const CDenseVector<T>& a, const CDenseVector<T>& b);

extern template class CMatrix<int>;
extern template class CMatrix<float>;
extern template class CMatrix<double>;

#endif
