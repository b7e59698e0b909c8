/*
 * Computes factorials and binomial coefficients through log-gamma, draws normal deviates and steps
 * multi-dimensional counters. Binomials are formed from logarithms, so large factorials do not
 * overflow before they are divided. The factorial tables fill on demand and last between calls,
 * while the odometer functions hold no state: the caller keeps current and passes it back for each
 * step.
 */
#include "MLNumeric.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "CException.h"
#include "MLCheck.h"

double gammln(double x) {
  static const double cof[6] = {76.18009173, -86.50532033, 24.01409822,
                                -1.231739516, 0.00120858003, -0.00000536382};
  const double y = x - 1.0;
  const double t = (y + 5.5) - (y + 0.5) * std::log(y + 5.5);
  double s = 1.0;
  for (int j = 0; j < 6; ++j) s += cof[j] / (y + (j + 1.0));
  return std::log(2.50662827465 * s) - t;
}

double factrl(int n) {
  static float table[33] = {1.0f, 1.0f, 2.0f, 6.0f, 24.0f};
  static int top = 4;
  ML_GEQ_CHK(n, 0);
  if (n > 32) return std::exp(gammln(n + 1.0));
  // Only missing entries are computed: with top at 4, n = 6 stores 120 and 720 and leaves top at
  // 6.
  while (top < n) {
    const int j = top + 1;
    table[j] = table[top] * static_cast<float>(j);
    top = j;
  }
  return table[n];
}

double factln(int n) {
  static double cache[101];
  ML_GEQ_CHK(n, 0);
  if (n <= 1) return 0.0;
  if (n > 100) return gammln(n + 1.0);
  // Zero marks an entry not yet computed; n = 0 and 1, whose logarithm really is zero, have
  // returned above.
  if (cache[n] == 0.0) cache[n] = gammln(n + 1.0);
  return cache[n];
}

double bico(int n, int k) {
  const double e = std::exp((factln(n) - factln(k)) - factln(n - k));
  // Rounding removes the error of the logarithms: 5 over 2 is exp(ln 120 - ln 2 - ln 6), which
  // lands near 10. A k outside 0 .. n gives factln a negative argument, which its check covers.
  return std::trunc(e + 0.5);
}

float gauss_rnd() {
  const double unit = 1.0 / 2147483648.0;  // 2^-31
  float x1, s;
  // Redraws until the point lies inside the unit circle and off its centre, since s = 0 has no
  // finite logarithm and s above 1 would put a negative number under the root.
  do {
    const double u1 = std::rand() * unit;
    const double u2 = std::rand() * unit;
    x1 = static_cast<float>(2.0 * u1 - 1.0);
    const float x2 = static_cast<float>(2.0 * u2 - 1.0);
    s = x1 * x1 + x2 * x2;
  } while (s >= 1.0f || s == 0.0f);
  const float ln = std::log(s);
  const float root = static_cast<float>(std::sqrt(-2.0 * ln / s));
  return x1 * root;
}

void init_rnd_seed() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
}

namespace {

template <class T>
void requireLengths(const std::vector<T>& lower, const std::vector<T>& upper, const std::vector<T>& current,
                    const char* name) {
  if (upper.size() < lower.size() || current.size() < lower.size())
    throw CException("%s: bounds of %zu, %zu and %zu coordinates", name, lower.size(), upper.size(),
                     current.size());
}

// One coordinate of the odometer: true when it stepped, false when it wrapped.
template <class T>
bool stepCoordinate(const std::vector<T>& lower, const std::vector<T>& upper, std::vector<T>& current,
                    size_t k) {
  if (!(current[k] >= upper[k])) {
    current[k] += 1;
    return true;
  }
  current[k] = lower[k];
  return false;
}

}  // namespace

template <class T>
void nDimFor(const std::vector<T>& lower, const std::vector<T>& upper, std::vector<T>& current, bool init) {
  requireLengths(lower, upper, current, "nDimFor");
  const size_t n = lower.size();
  if (init) {
    for (size_t i = 0; i < n; ++i) current[i] = lower[i];
    return;
  }
  // A wrap carries into the coordinate on the left. With lower {0, 0} and upper {1, 2}, {0, 2}
  // becomes {1, 0}. Nothing signals the final wrap, so the caller must detect the end.
  for (size_t k = n; k-- > 0;)
    if (stepCoordinate(lower, upper, current, k)) return;
}

template <class T>
void nDimForReverse(const std::vector<T>& lower, const std::vector<T>& upper, std::vector<T>& current,
                    bool init) {
  requireLengths(lower, upper, current, "nDimForReverse");
  const size_t n = lower.size();
  if (init) {
    for (size_t i = 0; i < n; ++i) current[i] = lower[i];
    return;
  }
  for (size_t k = 0; k < n; ++k)
    if (stepCoordinate(lower, upper, current, k)) return;
}

#define ML_ODOMETER(T)                                                                                  \
  template void nDimFor<T>(const std::vector<T>&, const std::vector<T>&, std::vector<T>&, bool);        \
  template void nDimForReverse<T>(const std::vector<T>&, const std::vector<T>&, std::vector<T>&, bool); \
  template T getRank<T>(int, int, T*);
ML_ODOMETER(int)
ML_ODOMETER(float)
ML_ODOMETER(double)
