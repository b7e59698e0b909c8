/*
 * Supplies the neutral root behaviour that derived classes build on: both persistence methods
 * succeed without touching their argument, and the type code follows from T at compile time.
 */
#include "CObject.h"

#include <cstring>
#include <type_traits>

template <class T>
CObject<T>::~CObject() = default;

template <class T>
bool CObject<T>::serialize(std::fstream&, IO_MODE) {
  return true;
}

template <class T>
bool CObject<T>::serialize2(CArchiv&) {
  return true;
}

template <class T>
std::string CObject<T>::className() const {
  return "CObject";
}

// Goes through the virtual className, so an object whose class overrides it no longer answers to
// "CObject"; null gives false.
template <class T>
bool CObject<T>::isA(const char* name) const {
  if (!name) return false;
  const std::string own = className();
  return own.size() == std::strlen(name) && own == name;
}

template <class T>
DATATYPE CObject<T>::dataType() const {
  if constexpr (std::is_same_v<T, int>)
    return ML_INT;
  else if constexpr (std::is_same_v<T, float>)
    return ML_FLOAT;
  else
    return ML_DOUBLE;
}

template class CObject<int>;
template class CObject<float>;
template class CObject<double>;
