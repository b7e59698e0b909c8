/*
 * Finds the positions of the extremes and the variance of float arrays, and instantiates the
 * numeric templates for the three pixel types.
 */
#include "utils.h"

// The strict comparison keeps the first of equal values: {3, 1, 1} gives 1. An empty array gives
// 0.
int minidx(float* values, int n) {
  int best = 0;
  for (int i = 1; i < n; ++i)
    if (values[i] < values[best]) best = i;
  return best;
}

int maxidx(float* values, int n) {
  int best = 0;
  for (int i = 1; i < n; ++i)
    if (values[i] > values[best]) best = i;
  return best;
}

// Divides by n, not n - 1: {1, 3} has mean 2 and variance 1.
float variance(float* values, int n) {
  if (n < 1) return 0;
  const float m = mean<float>(values, n);
  float s = 0;
  for (int i = 0; i < n; ++i) s += (m - values[i]) * (m - values[i]);
  return s / static_cast<float>(n);
}

#define ZELVISION_INSTANTIATE_UTILS(T)       \
  template T sum<T>(T*, int);                \
  template T mul<T>(T*, int);                \
  template T mean<T>(T*, int);               \
  template T minval<T>(T*, int);             \
  template T maxval<T>(T*, int);             \
  template T getRank<T>(int, int, T*);       \
  template T median<T>(T*, int);

ZELVISION_INSTANTIATE_UTILS(unsigned char)
ZELVISION_INSTANTIATE_UTILS(unsigned short)
ZELVISION_INSTANTIATE_UTILS(float)
