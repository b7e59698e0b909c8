// getRank<T>: the element of rank k (0 = smallest) among a[0 .. n-1], found by
// quickselect with a median-of-three pivot. The array is rearranged in place:
// afterwards a[k] holds that element, every element before it is not greater
// and every element after it not smaller. Comparisons use T's < and >.
//
// A header template for every element type (the learning library exports the
// int, float and double instances; the image library uses it for its pixel
// types). n < 1, k outside 0 .. n-1 or a null array throw CException.
#ifndef ML_MLRANK_H
#define ML_MLRANK_H

#include <utility>

#include "CException.h"

template <class T>
T getRank(int k, int n, T* a) {
  if (!a || n < 1 || k < 0 || k >= n)
    throw CException("getRank: rank %d of %d values", k, n);
  int l = 0;
  int r = n - 1;
  while (r - l >= 2) {
    const int m = (l + r) / 2;
    std::swap(a[m], a[l + 1]);
    if (a[l + 1] > a[r]) std::swap(a[l + 1], a[r]);
    if (a[l] > a[r]) std::swap(a[l], a[r]);
    if (a[l + 1] > a[l]) std::swap(a[l + 1], a[l]);
    // Now a[l + 1] <= a[l] <= a[r]: these bound both scans.
    const T p = a[l];
    int i = l + 1;
    int j = r;
    for (;;) {
      do ++i;
      while (a[i] < p);
      do --j;
      while (a[j] > p);
      if (j < i) break;
      std::swap(a[i], a[j]);
    }
    a[l] = a[j];
    a[j] = p;
    if (j >= k) r = j - 1;
    if (j <= k) l = i;
  }
  if (r == l + 1 && a[l] > a[r]) std::swap(a[l], a[r]);
  return a[k];
}

#endif
