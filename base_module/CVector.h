// CVector<T>: the abstract vector (T = int, float, double).
//
// Concrete kinds implement the virtual element operations; the two-vector
// operations (scalar product, distances, cosine, element-wise product and
// quotient, adaptation) go through the operation table CVectorOperations<T>,
// which picks the routine for the pair of kinds. Every two-vector operation
// throws CException when the dimensions of its operands differ.
//
// Ownership: clone(), toDouble() and toFloat() always return a new heap object
// that the caller deletes.
#ifndef ML_CVECTOR_H
#define ML_CVECTOR_H

#include <string>
#include <vector>

#include "CObject.h"

template <class T>
class CDenseVector;
template <class T>
class CVectorOperations;

template <class T>
class CVector : public CObject<T> {
 public:
  // Set while the library loads, before any vector operation can run.
  static CVectorOperations<T>* op_table;

  std::string className() const override;

  virtual CVector<T>* clone() const = 0;
  virtual CVector<double>* toDouble() const = 0;
  virtual CVector<float>* toFloat() const = 0;
  virtual std::vector<T> toSTL() const;
  // Sorts ascending in place; returns for each sorted position the old index.
  virtual CDenseVector<int> sort() = 0;
  // Equal dimensions and every element equal (a NaN makes vectors unequal).
  virtual bool operator==(const CVector<T>& other) const;
  virtual CVector<T>& operator*=(const T& factor) = 0;
  virtual CVector<T>& operator/=(const T& divisor) = 0;
  virtual int dimension() const = 0;
  virtual int getNumNonZero() const = 0;
  virtual bool isNaN() const = 0;
  virtual T euclideanLength(bool squared) const = 0;
  virtual const T& operator[](int i) const = 0;
  virtual T getElement(int i) const = 0;

  // Scalar product.
  T operator*(const CVector<T>& other) const;
  // Element-wise product and quotient in place.
  CVector<T>& operator*=(const CVector<T>& other);
  CVector<T>& operator/=(const CVector<T>& other);
  // Squared euclidean distance when squared is true, else its root
  // (int: the root as a double, truncated).
  T euclideanDistance(const CVector<T>& other, bool squared) const;
  // Cosine of the angle between the vectors.
  T coCosineDistance(const CVector<T>& other) const;
  // Learning step: this = b * this + a * x.
  void adaptToVec(const CVector<T>& x, float a, float b);

 protected:
  static const CVectorOperations<T>& ops();
};

// The two-vector operations are inline, defined with the table.
#include "CVectorOperations.h"

#endif
