// Numeric helpers over plain arrays of pixel values: sums, products, means,
// extremes, variance, rank selection and median. Integer sums and products
// accumulate in the element type and wrap.
#ifndef ZELVISION_UTILS_H
#define ZELVISION_UTILS_H

#include <type_traits>

#include "CRank.h"

int minidx(float* values, int n);
int maxidx(float* values, int n);
float variance(float* values, int n);

template <typename T>
inline T sum(T* values, int n) {
  T s = 0;
  for (int i = 0; i < n; ++i) s = static_cast<T>(s + values[i]);
  return s;
}

template <typename T>
inline T mul(T* values, int n) {
  T p = 1;
  for (int i = 0; i < n; ++i) p = static_cast<T>(p * values[i]);
  return p;
}

template <typename T>
inline T mean(T* values, int n) {
  if (n < 1) return T(0);
  float s = 0;
  for (int i = 0; i < n; ++i) s += static_cast<float>(values[i]);
  const float q = s / static_cast<float>(n);
  if constexpr (std::is_floating_point_v<T>) {
    return q;
  } else {
    return static_cast<T>(static_cast<int>(q));
  }
}

template <typename T>
inline T minval(T* values, int n) {
  if (n < 1) return T(0);
  T m = values[0];
  for (int i = 1; i < n; ++i)
    if (values[i] < m) m = values[i];
  return m;
}

template <typename T>
inline T maxval(T* values, int n) {
  if (n < 1) return T(0);
  T m = values[0];
  for (int i = 1; i < n; ++i)
    if (values[i] > m) m = values[i];
  return m;
}

template <typename T>
inline T median(T* values, int n) {
  return getRank<T>((n + 1) / 2 - 1, n, values);
}

#endif
