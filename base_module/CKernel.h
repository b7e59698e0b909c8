// CKernel<T> (T = float, double): a similarity or distance function of two
// points with a bandwidth.
//
// A kernel evaluates two vectors, a vector and an array, two arrays of a given
// dimension, or one precomputed number (a distance or a scalar product, as the
// kernel says). Forms a kernel does not support return -1. The bandwidth is
// kept as a 64-bit value in both instances, so the records of a float and of a
// double kernel are the same.
//
// Object record: bandwidth (float64) followed by the fields of the concrete
// kernel; the record holds no class name. serialize returns false when the
// stream fails; a field that could not be read in full keeps its old value.
#ifndef ML_CKERNEL_H
#define ML_CKERNEL_H

#include <cstdint>
#include <string>

#include "CObject.h"
#include "CVector.h"

// Type macro of a concrete kernel: clone(), a new kernel of the class with the
// same parameters owned by the caller, and factoryObject(), the file name of
// its factory plug-in. ML_KERNEL_MACRO(CGaussianKernel, "CGaussianKernelFactory.so")
#define ML_KERNEL_MACRO(Class, factory)                                 \
  CKernel<T>* clone() const override { return new Class<T>(*this); } \
  std::string factoryObject() const override { return factory; }

template <class T>
class CKernel : public CObject<T> {
 public:
  explicit CKernel(T bandwidth) : m_dBandwidth(static_cast<double>(bandwidth)) {}
  ~CKernel() override;

  bool serialize(std::fstream& stream, IO_MODE mode) override;
  bool serialize2(CArchiv& archive) override;
  ML_TYPE_MACRO("CKernel")
  bool isA(const char* name) const override;

  virtual T execute(const CVector<T>& x, const CVector<T>& y) const = 0;
  virtual T execute(const CVector<T>& x, const T* y) const = 0;
  virtual T execute(const T* x, const T* y, int dim) const = 0;
  virtual T execute(T s) const = 0;
  // A new kernel of the same class and parameters, owned by the caller.
  virtual CKernel<T>* clone() const = 0;
  // File name of the plug-in library that produces this class.
  virtual std::string factoryObject() const = 0;

  T bandwidth() const { return static_cast<T>(m_dBandwidth); }
  void setBandwidth(T bandwidth) { m_dBandwidth = static_cast<double>(bandwidth); }

 protected:
  CKernel(const CKernel&) = default;
  CKernel& operator=(const CKernel&) = default;

  // Sum of term(x_i, y_i, i) in index order over i < x.dimension() (the vector
  // forms; y must hold at least that many elements) or i < dim (0 for dim <= 0).
  template <class F>
  static T sumTerms(const CVector<T>& x, const CVector<T>& y, F term) {
    T s = 0;
    const int n = x.dimension();
    for (int i = 0; i < n; ++i) s += term(x[i], y[i], i);
    return s;
  }
  template <class F>
  static T sumTerms(const CVector<T>& x, const T* y, F term) {
    T s = 0;
    const int n = x.dimension();
    for (int i = 0; i < n; ++i) s += term(x[i], y[i], i);
    return s;
  }
  template <class F>
  static T sumTerms(const T* x, const T* y, int dim, F term) {
    T s = 0;
    for (int i = 0; i < dim; ++i) s += term(x[i], y[i], i);
    return s;
  }
  // Loads the field from the archive, or stores it followed by a separator.
  static void transfer(CArchiv& archive, double& field);
  static void transfer(CArchiv& archive, int32_t& field);

  static T squaredDistance(const T* x, const T* y, int dim) {
    return sumTerms(x, y, dim, [](T a, T b, int) { return (a - b) * (a - b); });
  }

 private:
  double m_dBandwidth;
};

extern template class CKernel<float>;
extern template class CKernel<double>;

#endif
