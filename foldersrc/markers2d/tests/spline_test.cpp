// The spline and polynomial numerics against a double-precision reference
// written here: natural and periodic cubic splines, function splines over
// points with shared abscissas, extrema, crossings with a level, and the
// interpolating polynomial.
#include <math.h>

#include <string>
#include <vector>

#include "m2d_test_util.h"
#include "markers2d_internal.h"

namespace {

using m2dtest::messages;
using Vec = std::vector<double>;

// Gaussian elimination with partial pivoting.
Vec solve(std::vector<Vec> A, Vec b) {
  const size_t n = b.size();
  for (size_t c = 0; c < n; ++c) {
    // The row with the largest entry in column c is moved up before dividing. A must not be
    // singular. Both arguments are copies, so the caller's matrix and right side stay as they
    // were.
    size_t p = c;
    for (size_t i = c + 1; i < n; ++i)
      if (fabs(A[i][c]) > fabs(A[p][c])) p = i;
    std::swap(A[c], A[p]);
    std::swap(b[c], b[p]);
    for (size_t i = c + 1; i < n; ++i) {
      double f = A[i][c] / A[c][c];
      for (size_t k = c; k < n; ++k) A[i][k] -= f * A[c][k];
      b[i] -= f * b[c];
    }
  }
  Vec x(n);
  // Back substitution from the last row up. The test i-- > 0 ends the loop after row 0 without the
  // unsigned index going below zero.
  for (size_t i = n; i-- > 0;) {
    double s = b[i];
    for (size_t k = i + 1; k < n; ++k) s -= A[i][k] * x[k];
    x[i] = s / A[i][i];
  }
  return x;
}

// A cubic spline in double precision: knots t, values y (closed: y.back()
// equals y.front()) and second derivatives from the continuity of slopes.
struct RefSpline {
  Vec t, y, M;
  RefSpline(Vec t_, Vec y_, bool closed) : t(t_), y(y_), M(t_.size(), 0.0) {
    const size_t m = t.size();
    auto h = [&](size_t i) { return t[i + 1] - t[i]; };
    if (!closed) {
      // Natural ends: unknowns M_1 .. M_(m-2).
      const size_t n = m - 2;
      // Two knots leave no inner unknown; M stays zero and the spline is the straight line between
      // them.
      if (n == 0) return;
      std::vector<Vec> A(n, Vec(n, 0.0));
      Vec b(n);
      // Row j - 1 is the equation of knot j: h(j-1) M_(j-1) + 2 (h(j-1) + h(j)) M_j + h(j) M_(j+1)
      // equals six times the change of slope at the knot. The outer M are zero, so the first and
      // last rows simply leave out those terms.
      for (size_t j = 1; j <= n; ++j) {
        A[j - 1][j - 1] = 2 * (h(j - 1) + h(j));
        if (j > 1) A[j - 1][j - 2] = h(j - 1);
        if (j < n) A[j - 1][j] = h(j);
        b[j - 1] = 6 * ((y[j + 1] - y[j]) / h(j) - (y[j] - y[j - 1]) / h(j - 1));
      }
      Vec x = solve(A, b);
      for (size_t j = 1; j <= n; ++j) M[j] = x[j - 1];
      return;
    }
    // Periodic: unknowns M_1 .. M_(m-1), M_0 = M_(m-1).
    const size_t n = m - 1;
    std::vector<Vec> A(n, Vec(n, 0.0));
    Vec b(n);
    for (size_t j = 1; j <= n; ++j) {
      size_t jn = j == n ? 0 : j;  // interval after knot j, periodically
      double h0 = h(j - 1), h1 = h(jn);
      double yNext = y[jn + 1];
      // Column c stands for M_(c+1). The next unknown is column j, wrapped to 0 after the last
      // knot; the previous one is column j - 2, so for j = 1 and n = 4 it is (1 + 4 - 2) % 4 = 3,
      // which is M_4, the same as M_0. Adding lets both neighbours share a column when n is 2.
      A[j - 1][j - 1] += 2 * (h0 + h1);
      A[j - 1][j % n] += h1;
      A[j - 1][(j + n - 2) % n] += h0;
      b[j - 1] = 6 * ((yNext - y[j]) / h1 - (y[j] - y[j - 1]) / h0);
    }
    Vec x = solve(A, b);
    for (size_t j = 1; j <= n; ++j) M[j] = x[j - 1];
    M[0] = M[n];
  }
  // A knot belongs to the interval on its right, except the last one. Values outside the knots get
  // the first or last interval, so the end cubics are continued there.
  size_t interval(double x) const {
    size_t k = 0;
    while (k + 2 < t.size() && x >= t[k + 1]) ++k;
    return k;
  }
  double operator()(double x) const {
    size_t k = interval(x);
    double h = t[k + 1] - t[k], A = (t[k + 1] - x) / h, B = (x - t[k]) / h;
    return A * y[k] + B * y[k + 1] + ((A * A * A - A) * M[k] + (B * B * B - B) * M[k + 1]) * h * h / 6;
  }
  // The derivative of the cubic in operator(), where A falls and B rises by 1 / h for each unit of
  // x.
  double slope(double x) const {
    size_t k = interval(x);
    double h = t[k + 1] - t[k], A = (t[k + 1] - x) / h, B = (x - t[k]) / h;
    return (y[k + 1] - y[k]) / h + (-(3 * A * A - 1) * M[k] + (3 * B * B - 1) * M[k + 1]) * h / 6;
  }
};

class SplineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { m2dtest::startRuntime(); }
  void SetUp() override { messages().clear(); }
};

// Interleaved points.
std::vector<float> points(std::initializer_list<float> xy) { return std::vector<float>(xy); }

TEST_F(SplineTest, OpenParametricSplineMatchesTheReference) {
  std::vector<float> xy = points({0, 1, 2, 3, 5, -1, 6, 2, 9, 0.5f, 10, 4});
  const int n = 6;
  // A null matrix gives an open spline with natural ends; the closed splines further down pass
  // one.
  M2dSpline* s = m2d::newSpline(n, nullptr);
  ASSERT_NE(s, nullptr);
  // The last argument picks the coordinate, here y of each pair. The x values are ignored, and the
  // knots are evenly spaced at i / 5.
  m2d::update_spline(s, xy.data(), n, 1);
  ASSERT_EQ(s->n, n);
  Vec t, y;
  for (int i = 0; i < n; ++i) {
    t.push_back(i / 5.0);
    y.push_back(xy[2 * i + 1]);
    EXPECT_FLOAT_EQ(s->t[i], static_cast<float>(i) / 5.0f);
  }
  RefSpline ref(t, y, false);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(s->M[i], ref.M[i], 1e-3) << i;
  EXPECT_EQ(s->M[0], 0);
  EXPECT_EQ(s->M[n - 1], 0);
  // The range goes 0.1 beyond both ends to check that the end cubics are continued as in the
  // reference.
  for (double x = -0.1; x <= 1.1; x += 0.013) EXPECT_NEAR(m2d::eval_spline(s, static_cast<float>(x)), ref(x), 1e-4) << x;
  for (int i = 0; i < n; ++i) EXPECT_NEAR(m2d::eval_spline(s, s->t[i]), y[i], 1e-5);
  m2d::freeSpline(s);
}

TEST_F(SplineTest, ClosedSplineClosesInValueSlopeAndCurvature) {
  std::vector<float> xy = points({0, 0, 4, 1, 5, 5, 1, 3});
  const int n = 4;
  // One n by n matrix serves both splines, which are updated one after the other. It belongs to
  // the test and outlives them.
  std::vector<float> matrix(n * n);
  M2dSpline* sx = m2d::newSpline(n, matrix.data());
  M2dSpline* sy = m2d::newSpline(n, matrix.data());
  m2d::update_spline(sx, xy.data(), n, 0);
  m2d::update_spline(sy, xy.data(), n, 1);
  for (int c = 0; c < 2; ++c) {
    M2dSpline* s = c == 0 ? sx : sy;
    SCOPED_TRACE(c);
    // A closed spline of n points keeps n + 1 knots, with the first point repeated at t = 1.
    EXPECT_EQ(s->t[n], 1.0f);
    EXPECT_EQ(s->y[n], s->y[0]);
    Vec t, y;
    for (int i = 0; i <= n; ++i) {
      t.push_back(i / 4.0);
      y.push_back(xy[2 * (i % n) + c]);
    }
    RefSpline ref(t, y, true);
    for (int i = 0; i <= n; ++i) EXPECT_NEAR(s->M[i], ref.M[i], 1e-3) << i;
    for (double x = 0; x <= 1.0; x += 0.01) EXPECT_NEAR(m2d::eval_spline(s, static_cast<float>(x)), ref(x), 1e-4);
    EXPECT_NEAR(m2d::eval_spline(s, 1.0f), xy[c], 1e-6);
    EXPECT_NEAR(ref.slope(1.0 - 1e-9), ref.slope(0.0), 1e-6);  // the reference is periodic
    // The slopes of the record's first and last intervals at their outer ends.
    auto slope = [&](int k, double x) {
      double h = s->t[k + 1] - s->t[k], A = (s->t[k + 1] - x) / h, B = (x - s->t[k]) / h;
      return (s->y[k + 1] - s->y[k]) / h + (-(3 * A * A - 1) * s->M[k] + (3 * B * B - 1) * s->M[k + 1]) * h / 6;
    };
    EXPECT_NEAR(slope(n - 1, 1.0), slope(0, 0.0), 1e-3);
    EXPECT_NEAR(slope(0, 0.0), ref.slope(0.0), 1e-3);
    EXPECT_EQ(s->M[0], s->M[n]);
  }
  m2d::freeSpline(sx);
  m2d::freeSpline(sy);
}

TEST_F(SplineTest, FunctionSplineLeavesOutSharedAbscissas) {
  std::vector<float> five = points({3, 9, 1, 1, 2, 4, 3, 7, 0, 0});
  M2dSpline* s = m2d::newSpline(5, nullptr);
  // Without a coordinate argument the x values become the knots. The points are given unsorted, so
  // the order 0, 1, 2, 3 below also checks the sorting.
  ASSERT_EQ(m2d::update_spline(s, five.data(), 5), s);
  ASSERT_EQ(s->n, 4);
  const float knots[4] = {0, 1, 2, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s->t[i], knots[i]);
  EXPECT_TRUE(s->y[3] == 9 || s->y[3] == 7);  // either of the points at x = 3
  // The reference takes over whichever of the two y values at x = 3 was kept, so the test does not
  // depend on that choice.
  Vec ref_t = {0, 1, 2, 3}, ref_y = {0, 1, 4, s->y[3]};
  RefSpline ref(ref_t, ref_y, false);
  for (double x = 0; x <= 3; x += 0.1) EXPECT_NEAR(m2d::eval_spline(s, static_cast<float>(x)), ref(x), 1e-4);
  EXPECT_TRUE(messages().empty()) << messages();

  // Four points, two sharing x: the record is freed (no leak under ASan).
  std::vector<float> four = points({0, 0, 1, 1, 1, 2, 2, 3});
  // Three distinct x are too few. The null result means that the record is gone, so s must not be
  // used or freed again before a new one is made.
  ASSERT_EQ(m2d::update_spline(s, four.data(), 4), nullptr);
  EXPECT_NE(messages().find("spline(): too few points (3) left after omitting 1 points with same abscissa value!"),
            std::string::npos)
      << messages();
  messages().clear();
  s = m2d::newSpline(1, nullptr);
  ASSERT_EQ(m2d::update_spline(s, four.data(), 1), nullptr);
  EXPECT_NE(messages().find("too few points (1) left after omitting 0 points"), std::string::npos) << messages();
}

TEST_F(SplineTest, ExtremaAndCrossings) {
  // y(t) of a closed contour: one maximum and one minimum.
  std::vector<float> xy = points({0, 0, 4, 1, 5, 5, 1, 3});
  std::vector<float> matrix(16);
  M2dSpline* s = m2d::newSpline(4, matrix.data());
  m2d::update_spline(s, xy.data(), 4, 1);
  // The slope of a cubic is quadratic, so each of the 4 intervals has at most two extrema, 8 in
  // all; the buffer has room for 12.
  std::vector<float> ext(2 * 4 + 4);
  int ne = m2d::find_all_extrema(ext.data(), s);
  ASSERT_GE(ne, 2);
  Vec t = {0, 0.25, 0.5, 0.75, 1}, y = {0, 1, 5, 3, 0};
  RefSpline ref(t, y, true);
  float top = -1e30f, bottom = 1e30f;
  int atTop = -1;
  for (int k = 0; k < ne; ++k) {
    if (k > 0) EXPECT_LT(ext[k - 1], ext[k]);
    EXPECT_NEAR(ref.slope(ext[k]), 0, 1e-3) << ext[k];
    float v = m2d::eval_spline(s, ext[k]);
    if (v > top) {
      top = v;
      atTop = k;
    }
    bottom = std::min(bottom, v);
  }
  // A level at the maximum counts twice; above it nothing; between the
  // extremes the curve crosses twice, where the reference does.
  int count = -1;
  // The array is allocated by the call and released here with free. The level is the value
  // eval_spline gave at the maximum, so the curve touches it without crossing.
  float* at = m2d::find_intersections(&count, s, top);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(at[0], ext[atTop]);
  EXPECT_EQ(at[1], ext[atTop]);
  free(at);
  EXPECT_EQ(m2d::find_intersections(&count, s, top + 0.01f), nullptr);
  EXPECT_EQ(count, 0);
  const float level = 2.5f;
  at = m2d::find_intersections(&count, s, level);
  ASSERT_EQ(count, 2);
  for (int k = 0; k < 2; ++k) {
    EXPECT_GE(at[k], 0);
    EXPECT_LE(at[k], 1);
    EXPECT_NEAR(ref(at[k]), level, 1e-3);
  }
  EXPECT_LT(at[0], at[1]);
  free(at);
  // The lowest given y is 0, but the curve dips below it between two knots, so the minimum found
  // is not simply a knot.
  EXPECT_LT(bottom, 0);
  m2d::freeSpline(s);

  // A spline constant on its intervals: every interval's midpoint.
  std::vector<float> flat = points({0, 2, 1, 2, 3, 2, 4, 2});
  M2dSpline* f = m2d::newSpline(4, nullptr);
  ASSERT_EQ(m2d::update_spline(f, flat.data(), 4), f);
  ne = m2d::find_all_extrema(ext.data(), f);
  ASSERT_EQ(ne, 3);
  EXPECT_EQ(ext[0], 0.5f);
  EXPECT_EQ(ext[1], 2.0f);
  EXPECT_EQ(ext[2], 3.5f);
  m2d::freeSpline(f);
}

TEST_F(SplineTest, PolynomialThroughItsPoints) {
  const float xs[4] = {-1, 0, 2, 3}, ys[4] = {4, -2, 1, 7};
  // The caller supplies all working storage: for 4 points a 4 x 4 matrix, 4 floats and 5 ints. It
  // can be used again for the next fit.
  float coef[4] = {}, matrix[16], scratch[4];
  int work[5];
  ASSERT_TRUE(m2d::interpolate(4, xs, 1, ys, 1, coef, matrix, scratch, work));
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(m2d::horner(coef, 4, xs[i]), ys[i], 1e-4) << i;
  // Parametric abscissas t_i = i / (n - 1).
  float pc[4] = {};
  // Null abscissas stand for 0, 1/3, 2/3 and 1.
  ASSERT_TRUE(m2d::interpolate(4, nullptr, 0, ys, 1, pc, matrix, scratch, work));
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(m2d::horner(pc, 4, i / 3.0f), ys[i], 1e-4) << i;
  // Two points on one abscissa: no solution, the coefficients stay.
  const float same[4] = {1, 1, 2, 3};
  // A copy of the first fit shows that a failed one leaves the coefficients exactly as they were.
  float kept[4];
  memcpy(kept, coef, sizeof kept);
  EXPECT_FALSE(m2d::interpolate(4, same, 1, ys, 1, coef, matrix, scratch, work));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(coef[i], kept[i]);
}

}  // namespace
