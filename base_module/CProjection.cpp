/*
 * Gives the projection base its class name and its two instantiations.
 */
#include "CProjection.h"

template <class T>
CProjection<T>::~CProjection() = default;

template <class T>
std::string CProjection<T>::className() const {
  return "CProjection";
}

template class CProjection<float>;
template class CProjection<double>;
