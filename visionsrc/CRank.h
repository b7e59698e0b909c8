// getRank<T>: the value of rank k (0 = smallest) among n values, found by an
// in-place quickselect with median-of-three pivots.
//
// Kept as a header of its own so that the learning library's shared getRank
// can take its place: both follow the same procedure, so results (including the
// order the array is left in) are the same.
#ifndef ZELVISION_CRANK_H
#define ZELVISION_CRANK_H

#include <utility>

template <typename T>
inline T getRank(int k, int n, T* values) {
  if (n < 1) return T(0);
  if (k < 0) k = 0;
  if (k > n - 1) k = n - 1;
  // Positions 1 .. n as in the textbook procedure: a[p] is values[p - 1].
  T* a = values - 1;
  const int K = k + 1;
  int l = 1;
  int r = n;
  for (;;) {
    if (r <= l + 1) {
      if (r == l + 1 && a[r] < a[l]) std::swap(a[l], a[r]);
      return a[K];
    }
    const int mid = (l + r) >> 1;
    std::swap(a[mid], a[l + 1]);
    if (a[l + 1] > a[r]) std::swap(a[l + 1], a[r]);
    if (a[l] > a[r]) std::swap(a[l], a[r]);
    if (a[l + 1] > a[l]) std::swap(a[l + 1], a[l]);
    int i = l + 1;
    int j = r;
    const T pivot = a[l];
    for (;;) {
      // a[r] >= pivot and a[l + 1] <= pivot bound both scans; the index
      // limits only guard against values that order no way (NaN).
      do ++i; while (i < r && a[i] < pivot);
      do --j; while (j > l + 1 && a[j] > pivot);
      if (j < i) break;
      std::swap(a[i], a[j]);
    }
    a[l] = a[j];
    a[j] = pivot;
    if (j >= K) r = j - 1;
    if (j <= K) l = i;
  }
}

#endif
