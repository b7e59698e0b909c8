#include "CKernel.h"

#include "CArchiv.h"
#include "MLRawIO.h"

template <class T>
CKernel<T>::~CKernel() = default;

template <class T>
bool CKernel<T>::serialize(std::fstream& stream, IO_MODE mode) {
  if (!CObject<T>::serialize(stream, mode)) return false;
  if (mode != ML_READ) {
    mlrawio::write(stream, m_dBandwidth);
    return !stream.fail();
  }
  return mlrawio::read(stream, m_dBandwidth);
}

template <class T>
bool CKernel<T>::serialize2(CArchiv& archive) {
  if (archive.isLoading()) {
    archive.loadDouble(m_dBandwidth);
  } else {
    archive.storeDouble(m_dBandwidth);
    archive.separator();
  }
  return true;
}

template <class T>
std::string CKernel<T>::className() const {
  return "CKernel";
}

template <class T>
bool CKernel<T>::isA(const char* name) const {
  return CObject<T>::isA(name);
}

template class CKernel<float>;
template class CKernel<double>;
