/*
 * Holds the shared part of an optimiser: its exact-name test and the archive record of its flag,
 * sign and position.
 */
#include "COptimizer.h"

#include "CArchiv.h"
#include "MLRecord.h"

template <class T>
COptimizer<T>::~COptimizer() = default;

template <class T>
std::string COptimizer<T>::className() const {
  return "COptimizer";
}

template <class T>
bool COptimizer<T>::isA(const char* name) const {
  return name && className() == name;
}

template <class T>
bool COptimizer<T>::serialize2(CArchiv& archive) {
  if (archive.isLoading()) {
    archive.loadBool(m_bMaximize);
    mlrecord::loadValue(archive, m_sign);
    archive.loadObject(m_position);
    return true;
  }
  // Separators are written only when storing; the load branch reads the values in this same order,
  // so both must change together.
  archive.storeBool(m_bMaximize);
  archive.separator();
  mlrecord::storeValue(archive, m_sign);
  archive.separator();
  archive.storeObject(m_position);
  archive.separator();
  return true;
}

template class COptimizer<float>;
template class COptimizer<double>;
