/*
 * Computes a Gaussian kernel in which each dimension has its own bandwidth. The execute forms that
 * take two points check the dimension against the bandwidth vector, add up term over the
 * dimensions and return exp of the negated sum. The vector and the base's scalar bandwidth are
 * separate state, but setting the scalar empties the vector, which fixes the order of steps in
 * assignment.
 */
#include "CMultiVariateGaussianKernel.h"

#include <cmath>
#include <iostream>

#include "CArchiv.h"
#include "MLCheck.h"

template <class T>
CMultiVariateGaussianKernel<T>::CMultiVariateGaussianKernel(CDenseVector<T> bandwidths)
    : CKernel<T>(T(-1)), m_bandwidths(bandwidths) {
  std::cout << "Multivariate Gaussian Kernel" << std::endl;
}

template <class T>
CMultiVariateGaussianKernel<T>::CMultiVariateGaussianKernel(const CMultiVariateGaussianKernel& other)
    : CKernel<T>(T(-1)) {
  *this = other;
}

template <class T>
CMultiVariateGaussianKernel<T>& CMultiVariateGaussianKernel<T>::operator=(
    const CMultiVariateGaussianKernel& other) {
  // Without this test a self-assignment would empty the vector in the next step and then copy it,
  // empty, onto itself.
  if (this == &other) return *this;
  // Must come before the vector is copied, because this overload empties m_bandwidths.
  setBandwidth(other.bandwidth());
  m_bandwidths = other.m_bandwidths;
  return *this;
}

template <class T>
bool CMultiVariateGaussianKernel<T>::serialize(std::fstream& stream, IO_MODE mode) {
  if (!CKernel<T>::serialize(stream, mode)) return false;
  if (mode != ML_READ) {
    m_bandwidths.serialize(stream, mode);
    return !stream.fail();
  }
  // Reads into a local vector, so a failed read of the vector itself leaves m_bandwidths
  // untouched.
  CDenseVector<T> bandwidths;
  bandwidths.serialize(stream, mode);
  if (stream.fail()) return false;
  m_bandwidths = bandwidths;
  return true;
}

template <class T>
bool CMultiVariateGaussianKernel<T>::serialize2(CArchiv& archive) {
  CKernel<T>::serialize2(archive);
  if (archive.isLoading()) {
    archive.loadObject(m_bandwidths);
  } else {
    archive.storeObject(m_bandwidths);
    archive.separator();
  }
  return true;
}

// With a = 3, b = 1 and bandwidth 2 the term is 4 / 8 = 0.5; a bandwidth's sign has no effect, as
// it is squared.
template <class T>
T CMultiVariateGaussianKernel<T>::term(T a, T b, int i) const {
  const T d = a - b;
  const T w = m_bandwidths.getElement(i);
  return d * d / (T(2) * w * w);
}

template <class T>
T CMultiVariateGaussianKernel<T>::execute(const CVector<T>& rtVector1, const CVector<T>& rtVector2) const {
  ML_EQ_CHK(rtVector1.dimension(), m_bandwidths.dimension());
  return std::exp(-this->sumTerms(rtVector1, rtVector2, [this](T a, T b, int i) { return term(a, b, i); }));
}

template <class T>
T CMultiVariateGaussianKernel<T>::execute(const CVector<T>& rtVector1, const T* ptVector2) const {
  // Only the length of rtVector1 is checked; ptVector2 must hold at least that many values.
  ML_EQ_CHK(rtVector1.dimension(), m_bandwidths.dimension());
  T sum = 0;
  for (int i = 0; i < rtVector1.dimension(); ++i) sum += term(rtVector1.getElement(i), ptVector2[i], i);
  return std::exp(-sum);
}

template <class T>
T CMultiVariateGaussianKernel<T>::execute(const T* ptVector1, const T* ptVector2, int iDim) const {
  ML_EQ_CHK(iDim, m_bandwidths.dimension());
  return std::exp(-this->sumTerms(ptVector1, ptVector2, iDim, [this](T a, T b, int i) { return term(a, b, i); }));
}

template <class T>
T CMultiVariateGaussianKernel<T>::execute(T) const {
  return T(-1);
}

template <class T>
void CMultiVariateGaussianKernel<T>::setBandwidth(const CDenseVector<T>& bandwidths) {
  m_bandwidths = bandwidths;
}

template <class T>
void CMultiVariateGaussianKernel<T>::setBandwidth(T bandwidth) {
  m_bandwidths.resize(0);
  CKernel<T>::setBandwidth(bandwidth);
}

template class CMultiVariateGaussianKernel<float>;
template class CMultiVariateGaussianKernel<double>;
