// Upper thresholds of a lookup table's entries: entry k takes the values up to
// min + (k + 1) * (max - min) / count.
#pragma once

#include <algorithm>

namespace zelvtk {

// Replaces thresholds by count new ones (none for count <= 0).
inline void BuildThresholds(double*& thresholds, int& threshold_count, int count, double min, double max) {
  delete[] thresholds;
  thresholds = nullptr;
  threshold_count = 0;
  if (count <= 0) return;
  double step = (max - min) / count;
  thresholds = new double[static_cast<size_t>(count)];
  for (int k = 0; k < count; ++k) thresholds[k] = (k + 1) * step + min;
  threshold_count = count;
}

// The entry of value among the first n of entries there are (the last for
// values above every threshold), or -1 when there is none.
inline int ThresholdIndex(const double* thresholds, int threshold_count, int entries, double value) {
  int n = std::min(threshold_count, entries);
  if (n <= 0 || !thresholds) return -1;
  for (int k = 0; k < n; ++k)
    if (value <= thresholds[k]) return k;
  return n - 1;
}

}  // namespace zelvtk
