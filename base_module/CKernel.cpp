/*
 * Reads and writes the bandwidth, the part of the record common to the kernels. Streams go through
 * mlrawio, archives through the transfer helpers, which ask the archive for its direction so that
 * one call serves both loading and storing.
 */
#include "CKernel.h"

#include "CArchiv.h"
#include "MLRawIO.h"

template <class T>
CKernel<T>::~CKernel() = default;

template <class T>
bool CKernel<T>::serialize(std::fstream& stream, IO_MODE mode) {
  // A failure in the base ends the call before the bandwidth is touched.
  if (!CObject<T>::serialize(stream, mode)) return false;
  return mlrawio::transfer(stream, mode, m_dBandwidth);
}

template <class T>
bool CKernel<T>::serialize2(CArchiv& archive) {
  transfer(archive, m_dBandwidth);
  return true;
}

template <class T>
void CKernel<T>::transfer(CArchiv& archive, double& field) {
  if (archive.isLoading()) {
    archive.loadDouble(field);
  } else {
    archive.storeDouble(field);
    archive.separator();
  }
}

template <class T>
void CKernel<T>::transfer(CArchiv& archive, int32_t& field) {
  if (archive.isLoading()) {
    archive.loadInt(field);
  } else {
    archive.storeInt(field);
    archive.separator();
  }
}

template <class T>
bool CKernel<T>::isA(const char* name) const {
  return CObject<T>::isA(name);
}

template class CKernel<float>;
template class CKernel<double>;
