// Cubic splines (natural open, periodic closed, parametric and as a function
// of x), their evaluation, extrema and crossings with a level, and the
// interpolating polynomial.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "markers2d_internal.h"
#include "vok.h"

namespace m2d {

namespace {

// Natural cubic spline: M_0 = M_(n-1) = 0 and the tridiagonal sweep; u is
// scratch for n values.
void openSecondDerivatives(M2dSpline* s, float* u) {
  // M does two jobs here: the forward sweep leaves the elimination factors in it, and the back
  // substitution turns them into second derivatives in place. The knots must be strictly
  // increasing, since their differences are divisors.
  const int n = s->n;
  const float* t = s->t;
  const float* y = s->y;
  float* M = s->M;
  if (n < 1) return;
  M[0] = u[0] = 0;
  for (int i = 1; i < n - 1; ++i) {
    float sig = (t[i] - t[i - 1]) / (t[i + 1] - t[i - 1]);
    float p = sig * M[i - 1] + 2.0f;
    M[i] = (sig - 1.0f) / p;
    u[i] = (y[i + 1] - y[i]) / (t[i + 1] - t[i]) - (y[i] - y[i - 1]) / (t[i] - t[i - 1]);
    // For knots 0, 1, 2 with y 0, 1, 0, sig is 0.5 and p is 2, so M[1] becomes -0.25 and u[1]
    // becomes (6 * -2 / 2) / 2 = -3.
    u[i] = (6.0f * u[i] / (t[i + 1] - t[i - 1]) - sig * u[i - 1]) / p;
  }
  M[n - 1] = 0;
  // Runs downwards because M[k] needs the finished M[k + 1]. In the example M[1] = -0.25 * 0 - 3 =
  // -3, and M[0] stays 0 because its factor and u[0] are both 0.
  for (int k = n - 2; k >= 0; --k) M[k] = M[k] * M[k + 1] + u[k];
}

// Periodic cubic spline over the n + 1 knots: M_1 .. M_n from the n x n
// system in s->closed, M_0 = M_n. A system that does not solve leaves the
// second derivatives 0.
void closedSecondDerivatives(M2dSpline* s) {
  const int n = s->n;
  const float* t = s->t;
  const float* y = s->y;
  float* A = s->closed;
  // Zeroed before any early return, so that a failure leaves straight lines between the knots.
  memset(s->M, 0, (static_cast<size_t>(n) + 1) * sizeof(float));
  if (n < 2) return;
  float* rhs = static_cast<float*>(malloc(static_cast<size_t>(n) * sizeof(float)));
  int* work = static_cast<int*>(malloc((static_cast<size_t>(n) + 1) * sizeof(int)));
  if (!rhs || !work) {
    free(rhs);
    free(work);
    return;
  }
  // The caller's matrix must hold n * n floats; resizeSpline() grows only the knot arrays.
  memset(A, 0, static_cast<size_t>(n) * static_cast<size_t>(n) * sizeof(float));
  auto h = [&](int j) {  // h_j = t_(j+1) - t_j, periodic
    // Adding n after the first remainder brings negative indices into 0 .. n - 1. The last
    // interval, h(n - 1), reads t[n], so the closing knot must be set beforehand.
    j = ((j % n) + n) % n;
    return t[j + 1] - t[j];
  };
  auto yv = [&](int j) { return y[((j % n) + n) % n]; };
  for (int j = 1; j <= n; ++j) {
    float h0 = h(j - 1), h1 = h(j);
    size_t row = static_cast<size_t>(j - 1) * static_cast<size_t>(n);
    int right = j % n, left = (j - 2 + n) % n;  // columns of M_(j+1) and M_(j-1)
    // Row j - 1 is the equation of M_j, and column k holds M_(k+1). The entries are added rather
    // than assigned because for n = 2 the left and right neighbours are the same column, where
    // both weights must sum to 1.
    A[row + static_cast<size_t>(j - 1)] += 2.0f;
    A[row + static_cast<size_t>(right)] += h1 / (h0 + h1);
    A[row + static_cast<size_t>(left)] += h0 / (h0 + h1);
    rhs[j - 1] = 6.0f / (h0 + h1) * ((yv(j + 1) - yv(j)) / h1 - (yv(j) - yv(j - 1)) / h0);
  }
  float aux = 0;
  if (vok_lineqs_1(n, A, rhs, rhs, &aux, work, 0, 1) == 0) {
    for (int j = 1; j <= n; ++j) s->M[j] = rhs[j - 1];
    s->M[0] = s->M[n];
  }
  free(rhs);
  free(work);
}

void secondDerivatives(M2dSpline* s) {
  if (s->closed) {
    closedSecondDerivatives(s);
    return;
  }
  float* u = static_cast<float*>(malloc((static_cast<size_t>(s->n) + 1) * sizeof(float)));
  if (!u) return;
  openSecondDerivatives(s, u);
  free(u);
}

// Index of the last knot, which is also the number of intervals: a closed spline has the extra
// knot n that repeats the first point.
int lastKnot(const M2dSpline* s) { return s->closed ? s->n : s->n - 1; }

// A root of S - level between a and b, where S - level has opposite signs.
float findZero(const M2dSpline* s, float level, float a, float b) {
  // Bisection that keeps x on the side where S - level is not positive, while dx is the signed
  // step towards the other end. It works the same for rising and falling curves.
  float x, dx;
  if (eval_spline(s, a) - level < 0) {
    x = a;
    dx = b - a;
  } else {
    x = b;
    dx = a - b;
  }
  for (int iter = 0; iter < 100; ++iter) {
    dx *= 0.5f;
    float mid = x + dx;
    float f = eval_spline(s, mid) - level;
    if (f <= 0) x = mid;
    // The tolerance is absolute in units of t: an interval of length 1 takes 14 halvings, as
    // 1/2^14 is about 0.00006.
    if (fabsf(dx) < 0.0001f || f == 0) return x;
  }
  vok_warning("too many iterations in findzero()\n");
  return x;
}

}  // namespace

// A non-null closedMatrix makes the spline periodic and also serves as the workspace of its
// equations. It stays the caller's: freeSpline() does not release it. The zeroed struct lets
// resizeSpline() start from null arrays, and n stays 0 until the first update.
M2dSpline* newSpline(int points, float* closedMatrix) {
  auto* s = static_cast<M2dSpline*>(calloc(1, sizeof(M2dSpline)));
  if (!s) return nullptr;
  s->closed = closedMatrix;
  if (!resizeSpline(s, points)) {
    freeSpline(s);
    return nullptr;
  }
  return s;
}

bool resizeSpline(M2dSpline* s, int points) {
  if (points < 1) points = 1;
  // One place more than points is kept for the closing knot of a periodic spline. The arrays never
  // shrink.
  if (points + 1 <= s->room) return true;
  size_t bytes = (static_cast<size_t>(points) + 1) * sizeof(float);
  float* a[3] = {s->t, s->y, s->M};
  for (float*& p : a) {
    float* q = static_cast<float*>(realloc(p, bytes));
    if (!q) {
      // Arrays already moved by realloc must be stored back even on failure, or the spline would
      // keep dangling pointers. room keeps its old value, which is still valid for all three.
      s->t = a[0];
      s->y = a[1];
      s->M = a[2];
      return false;
    }
    p = q;
  }
  s->t = a[0];
  s->y = a[1];
  s->M = a[2];
  s->room = points + 1;
  return true;
}

void freeSpline(M2dSpline* s) {
  if (!s) return;
  free(s->t);
  free(s->y);
  free(s->M);
  free(s);
}

// Fits one coordinate of the interleaved pairs in xy, 0 or 1 by coord, over an even parameter from
// 0 to 1. Five points get 0, 0.25, 0.5, 0.75, 1 when open, and 0, 0.2, 0.4, 0.6, 0.8 plus the
// closing knot 1 when closed. If the arrays cannot grow, the old spline is kept.
void update_spline(M2dSpline* s, const float* xy, int n, int coord) {
  if (!s || n < 1 || !resizeSpline(s, n)) return;
  s->n = n;
  const int div = s->closed ? n : n - 1;
  for (int i = 0; i < n; ++i) {
    s->t[i] = div > 0 ? static_cast<float>(i) / static_cast<float>(div) : 0.0f;
    s->y[i] = xy[2 * i + coord];
  }
  if (s->closed) {
    s->t[n] = 1.0f;
    s->y[n] = s->y[0];
  }
  secondDerivatives(s);
}

// Fits y as a function of x. Every failure frees s and returns null, so the caller must go on with
// the returned pointer only.
M2dSpline* update_spline(M2dSpline* s, const float* xy, int n) {
  if (!s) return nullptr;
  if (n < 2) {
    vok_warning("spline(): too few points (%d) left after omitting %d points with same abscissa value!\n", 1,
                n - 1);
    freeSpline(s);
    return nullptr;
  }
  int* order = static_cast<int*>(malloc(static_cast<size_t>(n) * sizeof(int)));
  if (!order || !resizeSpline(s, n)) {
    free(order);
    freeSpline(s);
    return nullptr;
  }
  for (int i = 0; i < n; ++i) order[i] = i;
  // Sorts indices because xy is read-only. Equal x values become neighbours, so the loop below
  // need only compare with the last kept knot; std::sort sets no order among them, so any one of
  // their y values may be kept.
  std::sort(order, order + n, [xy](int a, int b) { return xy[2 * a] < xy[2 * b]; });
  int kept = 0;
  for (int k = 0; k < n; ++k) {
    float x = xy[2 * order[k]];
    if (kept > 0 && x == s->t[kept - 1]) continue;
    s->t[kept] = x;
    s->y[kept] = xy[2 * order[k] + 1];
    ++kept;
  }
  free(order);
  // The minimum counts distinct x values: 3, 1, 1, 2, 0 leaves four knots and passes.
  if (kept < 4) {
    vok_warning("spline(): too few points (%d) left after omitting %d points with same abscissa value!\n", kept,
                n - kept);
    freeSpline(s);
    return nullptr;
  }
  s->n = kept;
  if (s->closed) {  // a function of x has no closing knot: the spline stays open
    s->closed = nullptr;
  }
  secondDerivatives(s);
  return s;
}

float eval_spline(const M2dSpline* s, float x) {
  if (!s || s->n < 1) return 0;
  // The bisection ends with neighbouring knots around x. An x outside the knots ends in the first
  // or last interval, whose cubic is continued there.
  int lo = 0, hi = lastKnot(s);
  if (hi <= 0) return s->y[0];
  while (hi - lo > 1) {
    int mid = (hi + lo) / 2;
    if (x < s->t[mid]) hi = mid;
    else lo = mid;
  }
  float h = s->t[hi] - s->t[lo];
  if (h == 0) return s->y[lo];
  float A = (s->t[hi] - x) / h, B = (x - s->t[lo]) / h;
  // With knots 0, 1, 2, y 0, 1, 0 and M 0, -3, 0, x = 0.5 gives A = B = 0.5 and 0.5 + (-0.375 *
  // -3) / 6 = 0.6875.
  return A * s->y[lo] + B * s->y[hi] + ((A * A * A - A) * s->M[lo] + (B * B * B - B) * s->M[hi]) * (h * h) / 6.0f;
}

// Writes the places of zero slope in ascending order and returns their number. out needs room for
// two per interval.
int find_all_extrema(float* out, const M2dSpline* s) {
  if (!s || !out) return 0;
  int count = 0;
  const int intervals = lastKnot(s);
  for (int i = 0; i < intervals; ++i) {
    double t0 = s->t[i], t1 = s->t[i + 1], M0 = s->M[i], M1 = s->M[i + 1];
    double h = t1 - t0;
    // a x^2 + b x + c is the slope of this interval's cubic times 2h, so its roots are the points
    // of zero slope. Doubles are used because c is a difference of products.
    double a = M1 - M0;
    double b = 2 * (t1 * M0 - t0 * M1);
    double c = t0 * t0 * M1 - t1 * t1 * M0 + 2 * (static_cast<double>(s->y[i + 1]) - s->y[i]) + h * h * (M0 - M1) / 3;
    double roots[2];
    int nr = 0;
    if (a != 0) {
      double disc = b * b - 4 * a * c;
      if (disc >= 0) {
        double sq = sqrt(disc);
        if (fabs(sq / a) <= 0.000001) {
          roots[nr++] = -b / (2 * a);
        } else {
          double r1 = (-b - sq) / (2 * a), r2 = (-b + sq) / (2 * a);
          roots[nr++] = r1 < r2 ? r1 : r2;
          roots[nr++] = r1 < r2 ? r2 : r1;
        }
      }
    } else if (b != 0) {
      roots[nr++] = -c / b;
    } else if (c == 0) {
      // The whole interval is flat, so its midpoint stands for it.
      roots[nr++] = 0.5 * (t0 + t1);
    }
    // The half-open range counts an extremum on a shared knot once. With y 0, 1, 0 at 0, 1, 2,
    // both intervals have the root 1, and only the second one takes it.
    for (int k = 0; k < nr; ++k)
      if (roots[k] >= t0 && roots[k] < t1) out[count++] = static_cast<float>(roots[k]);
  }
  return count;
}

// Returns the parameters in 0 .. 1 where the spline meets level, in ascending order, as an array
// the caller must free; null with a count of 0 if there are none.
float* find_intersections(int* count, const M2dSpline* s, float level) {
  if (count) *count = 0;
  if (!s || s->n < 1) return nullptr;
  float* breaks = static_cast<float*>(malloc((2 * static_cast<size_t>(s->n) + 5) * sizeof(float)));
  if (!breaks) return nullptr;
  int nb = find_all_extrema(breaks, s);
  // Extrema cut the range into monotonic stretches with at most one crossing each; the end of the
  // range closes the last stretch.
  breaks[nb++] = 1.0f;
  // Two places per stretch, since a point on the level may be entered twice.
  float* out = static_cast<float*>(malloc(2 * static_cast<size_t>(nb) * sizeof(float)));
  if (!out) {
    free(breaks);
    return nullptr;
  }
  int found = 0;
  float p = 0, c = eval_spline(s, 0);
  bool pIsBreak = false;
  int knot = 0;
  const int last = lastKnot(s);
  for (int b = 0; b < nb; ++b) {
    bool crossed = false;
    const float B = breaks[b];
    for (;;) {
      // Samples the knots below the break, then the break itself. knot is not reset between
      // stretches.
      bool atBreak = !(knot <= last && s->t[knot] < B);
      float sample = atBreak ? B : s->t[knot++];
      float v = eval_spline(s, sample);
      // A sample exactly on the level is not entered yet, but when a later sample leaves the
      // level. This keeps one point from being reported by both of its neighbours.
      if (!crossed && (level - c) * (level - v) <= 0 && v != level) {
        if (c == level) {
          out[found++] = p;
          // Entered twice if last sampled as a break, where the curve can touch the level and turn
          // back.
          if (pIsBreak) out[found++] = p;
        } else {
          out[found++] = findZero(s, level, p, sample);
        }
        crossed = true;
      }
      p = sample;
      c = v;
      pIsBreak = atBreak;
      if (atBreak) break;
    }
  }
  free(breaks);
  if (found == 0) {
    free(out);
    return nullptr;
  }
  float* trimmed = static_cast<float*>(realloc(out, static_cast<size_t>(found) * sizeof(float)));
  if (count) *count = found;
  return trimmed ? trimmed : out;
}

// Solves for the coefficients of the polynomial of degree n - 1 through n values, lowest power
// first as horner() expects. Strides count floats, and a null s means even abscissas from 0 to 1.
// matrix needs n * n floats and scratch n.
bool interpolate(int n, const float* s, int sStride, const float* v, int vStride, float* coef, float* matrix,
                 float* scratch, int* work) {
  if (n < 1) return false;
  for (int i = 0; i < n; ++i) {
    double x = s ? s[static_cast<size_t>(i) * sStride] : (n > 1 ? static_cast<double>(i) / (n - 1) : 0.0);
    double p = 1;
    for (int k = 0; k < n; ++k) {
      // Row i holds the powers of x: for n = 3 and x = 2 it is 1, 2, 4. Two equal abscissas would
      // give two equal rows and no unique solution.
      matrix[static_cast<size_t>(i) * n + k] = toFloat(p);
      p *= x;
    }
    scratch[i] = v[static_cast<size_t>(i) * vStride];
  }
  float aux = 0;
  if (vok_lineqs_1(n, matrix, scratch, scratch, &aux, work, 0, 1) != 0) return false;
  // coef is written only after success and after all input has been read.
  memcpy(coef, scratch, static_cast<size_t>(n) * sizeof(float));
  return true;
}

float horner(const float* c, int n, float x) {
  float r = 0;
  // For c = 1, 2, 3 and x = 2, r runs through 3, 8 and 17.
  for (int k = n - 1; k >= 0; --k) r = r * x + c[k];
  return r;
}

}  // namespace m2d
