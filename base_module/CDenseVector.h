// CDenseVector<T>: a contiguous array of T with its length (T = int, float,
// double). The vector owns its array; a vector built empty holds no array.
//
// Two-vector operations throw CException when the dimensions differ; the
// element access operator[] stops the process on an index outside the vector.
// Conversions (toDouble, toFloat) and clone() return a new object that the
// caller deletes, also when the element type does not change.
#ifndef ML_CDENSEVECTOR_H
#define ML_CDENSEVECTOR_H

#include <ostream>
#include <vector>

#include "CDenseRows.h"
#include "CVector.h"
#include "MLCheck.h"

template <class T>
class CMatrix;

template <class T>
class CDenseVector : public CVector<T> {
 public:
  // n zero elements; n < 1 gives an empty vector.
  explicit CDenseVector(int n = 0);
  // A copy of the first n values of the caller's array.
  CDenseVector(int n, const T* values);
  // n copies of value.
  CDenseVector(int n, T value);
  explicit CDenseVector(const std::vector<T>& values);
  CDenseVector(const CDenseVector<T>& other);
  // A copy of the rows' width values whose elements live in row r of rows
  // (the vector holds a reference to the block). When it reallocates it moves
  // to an array of its own and counts a change of the block.
  CDenseVector(CDenseRows<T>& rows, int r, const T* values);
  // Any vector (dense or sparse) made dense.
  explicit CDenseVector(const CVector<T>& other);
  ~CDenseVector() override;

  // This vector becomes a dense copy of other (its dimension included).
  void copy(const CVector<T>& other);
  CDenseVector<T>& operator=(const CDenseVector<T>& other);
  CVector<T>* clone() const override;

  std::string className() const override;
  bool serialize(std::fstream& stream, IO_MODE mode) override;
  bool serialize2(CArchiv& archive) override;

  // The vector as a MAT variable of n rows and one column; false when the file
  // does not open or a write or the close fails.
  bool exportToMatFile(const char* fileName, const char* name, bool append) const;
  // 0 read, -1 the file does not open, -2 the variable has more than one row
  // and more than one column, -3 no variable of that name, -4 the variable is
  // malformed or its values end early. Only 0 changes the vector; a variable
  // with 0 rows or columns gives an empty vector.
  int importFromMatFile(const char* fileName, const char* name);
  // "Vector dim: <n>: ", then "[ " with each element and a blank, then " ]".
  void dump(std::ostream& stream) const;

  T& operator[](int i) {
    ML_GEQ_CHK(i, 0);
    ML_LS_CHK(i, m_iDimension);
    return m_pData[i];
  }
  const T& operator[](int i) const override {
    ML_GEQ_CHK(i, 0);
    ML_LS_CHK(i, m_iDimension);
    return m_pData[i];
  }
  // Unchecked access.
  T getElement(int i) const override { return m_pData[i]; }
  void setElement(int i, T value) { m_pData[i] = value; }
  T* _data() const { return m_pData; }
  // Copies dimension() values from the caller's array.
  void _setData(const T* values);
  T* begin() { return m_pData; }
  T* end() { return m_pData + m_iDimension; }
  const T* begin() const { return m_pData; }
  const T* end() const { return m_pData + m_iDimension; }

  int dimension() const override { return m_iDimension; }
  // The block whose row holds the elements, or nullptr for an own array.
  CDenseRows<T>* rowsBlock() const { return m_pRows; }
  bool isSparse() const { return false; }
  // Keeps the first min(n, dimension) elements, pads with zeros.
  void resize(int n);
  void cat(const CDenseVector<T>& other);
  void zeros();
  void ones();

  void operator+=(T s);
  void operator-=(T s);
  CVector<T>& operator*=(const T& s) override;
  CVector<T>& operator/=(const T& s) override;
  CDenseVector<T>& operator*=(const CVector<T>& other);
  CDenseVector<T>& operator/=(const CVector<T>& other);
  CDenseVector<T>& operator+=(const CVector<T>& other);
  CDenseVector<T>& operator-=(const CVector<T>& other);

  T sumElements() const;
  T mean() const;
  // Population standard deviation (divides by n).
  T stdDev() const;
  T euclideanLength(bool squared) const override;
  T manhattenDistance(const CDenseVector<T>& y) const;
  T maximumDistance(const CDenseVector<T>& y) const;
  T minElement() const;
  T maxElement() const;
  int minElementIndex() const;
  int maxElementIndex() const;
  int getNumNonZero() const override;
  bool isNaN() const override;

  CDenseVector<T> squareroot() const;
  CDenseVector<T> power(int p) const;
  CDenseVector<T> maxElements(const CDenseVector<T>& y) const;
  CDenseVector<T> minElements(const CDenseVector<T>& y) const;
  CDenseVector<T> subVector(int start, int len) const;
  CDenseVector<T> shiftLeft(int k) const;
  CDenseVector<T> shiftRight(int k) const;
  // Maps [a_i, b_i] linearly onto [c_i, d_i].
  CDenseVector<T> scale(const CDenseVector<T>& a, const CDenseVector<T>& b,
                        const CDenseVector<T>& c, const CDenseVector<T>& d) const;

  CDenseVector<int> sort() override;
  std::vector<T> toSTL() const override;
  CVector<double>* toDouble() const override;
  CVector<float>* toFloat() const override;
  // The vector as a matrix of one column.
  CMatrix<T> asMatrix() const;

 private:
  void replaceArray(T* data, int n);
  void requireSameDimension(const CVector<T>& other, const char* operation) const;

  void releaseArray();

  int m_iDimension = 0;
  T* m_pData = nullptr;
  CDenseRows<T>* m_pRows = nullptr;
};

// a + b as a new dense vector (float, double).
template <class T>
CDenseVector<T> operator+(const CVector<T>& a, const CVector<T>& b);
// A dense copy of a divided by s (float, double).
template <class T>
CDenseVector<T> operator/(const CVector<T>& a, const T& s);
// Element-wise product of two dense vectors of equal dimension.
template <class T>
CDenseVector<T> elementMul(const CDenseVector<T>& a, const CDenseVector<T>& b);

extern template class CDenseVector<int>;
extern template class CDenseVector<float>;
extern template class CDenseVector<double>;

#endif
