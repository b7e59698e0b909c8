// The polynomial class in a window of the recording back end: options,
// function and parametric curves, closed spline contours with their inside
// test and pixel selection, evaluation and its errors, mouse edits and the
// text record.
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "m2d_test_util.h"
#include "markers2d_internal.h"

namespace {

using m2dtest::Args;
using m2dtest::messages;

// Collects what f writes to stderr, for the library errors that are reported there and not through
// messages(). The test framework allows one capture at a time, so f must not call stderrOf itself.
template <class F>
std::string stderrOf(F f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

// Counts calls through the po_UPDATE_polynomial hook. SetUp clears it, and a test that wants to
// count from a later point must clear it again.
int g_updates = 0;
void countUpdate() { ++g_updates; }

// Each test gets its curves from make(), which remembers them in made_ so that TearDown can free
// them. The helpers pack their values into an argument list, because the library functions take a
// pair of arrays, dims and argv, instead of typed parameters.
class PolynomialTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { m2dtest::startRuntime(); }
  void SetUp() override {
    messages().clear();
    g_updates = 0;
    po_UPDATE_polynomial = countUpdate;
  }
  // The curves are freed while the update hook is still installed, and the hook is cleared
  // afterwards. A test must not free a curve from make() itself, or it would be freed twice here.
  void TearDown() override {
    for (Polynom* p : made_) po_FREE_polynomial(p);
    po_UPDATE_polynomial = nullptr;
  }
  // Creates a curve in the test window and sets both data axes to 0..200, the units of all mouse
  // positions below. A refused curve comes back as null and is not put on the list to free.
  Polynom* make(int order, const char* options) {
    Args a;
    a.s("VOK:m2dpoly 0 0 200 200").i(order).s(options);
    auto* p = static_cast<Polynom*>(po_polynomial(a.dims, a.argv));
    if (p) made_.push_back(p);
    win_ = vok_find_window_from_title("m2dpoly");
    vok_winset(win_);
    vok_set_data_rect(0, 200, 0, 200);
    return p;
  }
  static float eval(Polynom* p, float x) {
    Args a;
    a.f(x);
    return po_eval(a.dims, a.argv, p);
  }
  // Evaluates with the two-argument form for parametric curves. The result starts as (-7, -7), so
  // a call that writes nothing cannot pass for a computed point.
  static std::vector<float> evalT(Polynom* p, float t) {
    std::vector<float> xy = {-7, -7};
    Args a;
    a.f(t).a(xy.data(), 2);
    EXPECT_EQ(po_1_eval(a.dims, a.argv, p), 0.0f);
    return xy;
  }
  static int inside(Polynom* p, float x, float y) {
    Args a;
    a.f(x).f(y);
    return po_inside_contour(a.dims, a.argv, p);
  }
  static int select(Polynom* p, int nx, int ny, std::vector<unsigned char>& pix, int mode, int zoom = 1) {
    Args a;
    a.i(nx).i(ny);
    // The byte buffer goes into the argument arrays by hand, with its length in bytes in dims.
    // That length is what the library compares with nx * ny, and what its "too small" message
    // prints.
    a.argv[a.n] = pix.data();
    a.dims[a.n++] = static_cast<int>(pix.size());
    a.i(mode).i(zoom);
    return po_select_pixels(a.dims, a.argv, p);
  }
  // Sends one mouse state, given in data units, to the curve. Going through whole pixels rounds
  // the position, so tests compare with base.mx and base.my and not with x and y. Two calls with
  // b1 set make a press and a drag, and a call with no button is the release. The window is
  // selected first because the conversion depends on it.
  int event(Polynom* p, float x, float y, int b1, int b3 = 0) {
    vok_winset(win_);
    int px = 0, py = 0;
    vok_dat_to_pix2i(&px, &py, x, y);
    int buttons[3] = {b1, 0, b3};
    return InteractPolynom(px, py, buttons, p);
  }
  // Returns a copy, so a list taken before an edit can be compared with the points after it.
  static std::vector<float> points(const Polynom* p) {
    return std::vector<float>(p->base.pos, p->base.pos + 2 * p->base.num);
  }
  std::vector<Polynom*> made_;
  int win_ = VOK_NO_WINDOW;
};

TEST_F(PolynomialTest, OptionsAndDefaults) {
  Polynom* p = nullptr;
  std::string err = stderrOf([&] { p = make(1, nullptr); });
  EXPECT_EQ(p, nullptr);
  EXPECT_NE(err.find("badarg:value: polynomial() arg#1: value must be > 1"), std::string::npos) << err;

  p = make(3, "%0G%9:9:9M%1:2P%3:4P");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->base.enabled, 1);
  EXPECT_EQ(p->base.num, 3);
  EXPECT_EQ(p->base.size, 9);  // the polynomial's M: size, then symbol
  EXPECT_EQ(p->base.symbol, 9);
  EXPECT_EQ(p->base.color, 2);
  EXPECT_EQ(p->base.pick_radius, 5);
  EXPECT_EQ(p->steps, 100);
  EXPECT_EQ(p->autorange, 1);
  EXPECT_EQ(p->drag_mode, 0);
  EXPECT_EQ(p->ycurve, nullptr);  // a function curve
  // Two P options fill two of the three points; the last one stays at (0, 0).
  EXPECT_EQ(points(p), (std::vector<float>{1, 2, 3, 4, 0, 0}));

  // Negative size, symbol and pick radius are stored by magnitude: -3 gives 3, -5 gives 5 and -7
  // gives 7. A single C value colours both the points and the curve.
  p = make(4, "%4C%-3:-5M%-7Q%R%T%P%S");
  EXPECT_EQ(p->base.color, 4);
  EXPECT_EQ(p->curve_color, 4);
  EXPECT_EQ(p->base.size, 3);
  EXPECT_EQ(p->base.symbol, 5);
  EXPECT_EQ(p->base.pick_radius, 7);
  EXPECT_EQ(p->drag_mode, M2D_MODE_MOVE);
  EXPECT_EQ(p->centre, 1);
  EXPECT_EQ(p->spline, 1);
  EXPECT_EQ(p->closed, 0);
  EXPECT_NE(p->ycurve, nullptr);
  EXPECT_EQ(p->base.pos, p->store + 2);  // the centre in front of the points
  p = make(2, "%4:5C%6:-3T");
  EXPECT_EQ(p->base.color, 4);
  EXPECT_EQ(p->curve_color, 5);
  EXPECT_EQ(p->centre_symbol, 6);
  // The colour of the centre keeps its sign, unlike the sizes above.
  EXPECT_EQ(p->centre_color, -3);

  // L fills the points left after the P options, both ends included.
  p = make(5, "%P%7:7P%1:2:10:14L%3:3P");
  // One P option leaves four points, so L goes from (1, 2) to (10, 14) in three steps of (3, 4).
  std::vector<float> want = {7, 7, 1, 2, 4, 6, 7, 10, 10, 14};
  std::vector<float> got = points(p);
  for (size_t k = 0; k < want.size(); ++k) EXPECT_FLOAT_EQ(got[k], want[k]) << k;
  p = make(3, "%P%7:7P%8:8P%1:2:10:14L");  // one point left: L does nothing
  EXPECT_EQ(points(p), (std::vector<float>{7, 7, 8, 8, 0, 0}));
}

TEST_F(PolynomialTest, FunctionCurves) {
  Polynom* p = make(3, "%0:1P%1:3P%2:7P%T");  // y = 1 + x + x^2
  int n = 0;
  auto* c = static_cast<float*>(po_coef(&n, p));
  ASSERT_EQ(n, 3);
  EXPECT_NEAR(c[0], 1, 1e-5);
  EXPECT_NEAR(c[1], 1, 1e-5);
  EXPECT_NEAR(c[2], 1, 1e-5);
  EXPECT_NEAR(eval(p, 3), 13, 1e-4);
  EXPECT_EQ(p->xmin, 0);
  EXPECT_EQ(p->xmax, 2);
  // With three points the centre sits halfway between the x of points 1 and 2, (1 + 2) / 2 = 1.5,
  // and its y is the curve's value there, 4.75.
  EXPECT_FLOAT_EQ(p->store[0], 1.5f);  // between points 1 and 2
  EXPECT_NEAR(p->store[1], 1 + 1.5f + 2.25f, 1e-4);
  std::string err = stderrOf([&] { evalT(p, 0.5f); });
  EXPECT_NE(err.find("badop: polynomial:eval(): too many arguments for non-parametric polynomial!!"),
            std::string::npos);

  Args plot;
  plot.f(-1).f(4).i(9);
  EXPECT_EQ(po_set_plot(plot.dims, plot.argv, p), 0);
  // A request for 9 steps is stored as 10.
  EXPECT_EQ(p->steps, 10);
  EXPECT_EQ(p->xmin, -1);
  Args same;
  // An empty range with 0 steps makes the call return 1, and the step count goes back to its
  // default of 100.
  same.f(2).f(2).i(0);
  EXPECT_EQ(po_set_plot(same.dims, same.argv, p), 1);
  EXPECT_EQ(p->steps, 100);

  // A function spline over 5 points, two on one x, keeps 4 knots.
  Polynom* s = make(5, "%S%0:0P%1:1P%2:4P%3:9P%3:9P");
  ASSERT_NE(s->xspline, nullptr);
  EXPECT_EQ(s->xspline->n, 4);
  EXPECT_NEAR(eval(s, 2), 4, 1e-5);
  // Four points with only three x: the spline gives way to the polynomial
  // (dropped once, no double free), which follows the points once they
  // have distinct x.
  Polynom* f = make(4, "%S%0:0P%1:1P%1:4P%3:9P");
  EXPECT_NE(messages().find("too few points (3) left after omitting 1 points"), std::string::npos) << messages();
  EXPECT_EQ(f->xspline, nullptr);
  EXPECT_EQ(f->spline, 0);
  // Point 2 moves from x = 1 to x = 2, so the four points now lie on y = x * x at 0, 1, 2 and 3.
  // The position is written directly into the array, so po_draw runs before the values are
  // checked.
  f->base.pos[4] = 2;
  po_draw(nullptr, nullptr, f);
  EXPECT_NEAR(eval(f, 2), 4, 1e-3);
  EXPECT_NEAR(eval(f, 3), 9, 1e-3);
}

TEST_F(PolynomialTest, ModesAndTheirErrors) {
  Polynom* p = make(2, nullptr);
  // A legal mode returns the mode that was set before, an illegal one returns 0 and changes
  // nothing. The cases build on each other, so their order matters: after 7, 3 and 6, the illegal
  // 8 and 0 leave 6, which the last case then gets back.
  struct Case {
    int mode, result, after;
  } cases[] = {{7, 0, 7}, {3, 7, 3}, {6, 3, 6}, {8, 0, 6}, {0, 0, 6}, {1, 6, 1}};
  for (const Case& c : cases) {
    Args a;
    a.i(c.mode);
    int got = -1;
    std::string err = stderrOf([&] { got = po_set_mode(a.dims, a.argv, p); });
    EXPECT_EQ(got, c.result) << c.mode;
    EXPECT_EQ(p->base.mode, c.after) << c.mode;
    if (c.mode < 1 || c.mode > 7)
      EXPECT_NE(err.find("set_mode(): arg #1: illegal mode: " + std::to_string(c.mode)), std::string::npos) << err;
  }
  std::string err = stderrOf([&] { inside(p, 0, 0); });
  EXPECT_NE(err.find("badop: polynom:inside_contour(): only permitted for closed spline contour (%0S %P options)"),
            std::string::npos)
      << err;
  // Four bytes are enough for 2 x 2 pixels, so the call can only be refused for the kind of curve.
  std::vector<unsigned char> pix(4);
  err = stderrOf([&] { EXPECT_EQ(select(p, 2, 2, pix, 2000), 0); });
  EXPECT_NE(err.find("polynom:select_pixels(): only permitted"), std::string::npos) << err;
}

TEST_F(PolynomialTest, ClosedParametricSplineThroughThreePoints) {
  Polynom* p = make(3, "%P%0S%20:20P%160:40P%90:170P");
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->spline && p->closed);
  EXPECT_EQ(p->xspline->n, 3);
  const float pts[3][2] = {{20, 20}, {160, 40}, {90, 170}};
  // Point i lies at t = i / 3 on a closed curve of three points. The last round, t = 1, must come
  // back to point 0, hence i % 3.
  for (int i = 0; i <= 3; ++i) {
    std::vector<float> xy = evalT(p, i / 3.0f);
    EXPECT_NEAR(xy[0], pts[i % 3][0], 1e-3) << i;
    EXPECT_NEAR(xy[1], pts[i % 3][1], 1e-3) << i;
  }
  EXPECT_EQ(inside(p, 90, 70), 1);
  EXPECT_EQ(inside(p, 60, 60), 1);
  EXPECT_EQ(inside(p, 190, 70), 0);
  EXPECT_EQ(inside(p, 90, 195), 0);
  EXPECT_EQ(inside(p, 5, 5), 0);
  // t is reduced unless it is whole: 2.5 is 0.5, 1 stays 1.
  EXPECT_EQ(evalT(p, 2.5f), evalT(p, 0.5f));
  std::vector<float> one = evalT(p, 1), zero = evalT(p, 0);
  EXPECT_NEAR(one[0], zero[0], 1e-3);
  // If a t above 1 were cut off at the end instead of reduced, 1.25 would give the same point as
  // 1.
  EXPECT_NE(evalT(p, 1.25f), evalT(p, 1));
  // The other eval forms and their errors.
  float x = 0, y = 0;
  Args two;
  // The y output is left out with a null array of size 0, and x must still be the value that the
  // pair form gives.
  two.f(0.5f).a(&x, 1).a(nullptr, 0);
  po_2_eval(two.dims, two.argv, p);
  EXPECT_EQ(x, evalT(p, 0.5f)[0]);
  EXPECT_EQ(y, 0);
  // With room for one float only, the call must fail before it writes, so the -7 has to survive.
  std::vector<float> shortXY = {-7};
  Args bad;
  bad.f(0.5f).a(shortXY.data(), 1);
  std::string err = stderrOf([&] { EXPECT_EQ(po_1_eval(bad.dims, bad.argv, p), 0.0f); });
  EXPECT_NE(err.find("badarg:array:dim: polynomial:eval(): dim of arg #2 (1) must be >= 2!"), std::string::npos)
      << err;
  EXPECT_EQ(shortXY[0], -7);
  err = stderrOf([&] { EXPECT_EQ(eval(p, 0.5f), 0.0f); });
  EXPECT_NE(err.find("badop: polynomial:eval(): too few arguments for parametric polynomial!!"), std::string::npos);
}

// A periodic spline in double precision for the expected pixel selection.
struct Periodic {
  // After construction both hold n + 1 entries, the last a copy of the first, so that evaluation
  // in the last interval can read entry k + 1 without wrapping round.
  std::vector<double> y, M;
  explicit Periodic(std::vector<double> v) : y(v), M(v.size() + 1) {
    const size_t n = v.size();
    const double h = 1.0 / n;
    // Equal intervals: M_(j-1) + 4 M_j + M_(j+1) = 6 / h^2 (y_(j+1) - 2 y_j + y_(j-1)).
    std::vector<std::vector<double>> A(n, std::vector<double>(n + 1, 0.0));
    // Row j is the equation of knot j, with its right side in column n. The entries are added and
    // not assigned because for n = 2 the next and the previous knot are the same column, which
    // then has to hold 2.
    for (size_t j = 0; j < n; ++j) {
      A[j][j] += 4;
      A[j][(j + 1) % n] += 1;
      A[j][(j + n - 1) % n] += 1;
      A[j][n] = 6 / (h * h) * (y[(j + 1) % n] - 2 * y[j] + y[(j + n - 1) % n]);
    }
    // Elimination needs no row exchange: every diagonal entry is 4 and the others in its row sum
    // to 2, so no pivot becomes zero.
    for (size_t c = 0; c < n; ++c)
      for (size_t i = c + 1; i < n; ++i) {
        double f = A[i][c] / A[c][c];
        for (size_t k = c; k <= n; ++k) A[i][k] -= f * A[c][k];
      }
    std::vector<double> m(n);
    for (size_t i = n; i-- > 0;) {
      double s = A[i][n];
      for (size_t k = i + 1; k < n; ++k) s -= A[i][k] * m[k];
      m[i] = s / A[i][i];
    }
    for (size_t j = 0; j < n; ++j) M[j] = m[j];
    M[n] = m[0];
    y.push_back(y[0]);
  }
  double operator()(double t) const {
    const size_t n = y.size() - 1;
    // The limit n - 1 keeps t = 1 in the last interval. With n = 4, t = 0.3 gives k = 1, A = (0.5
    // - 0.3) / 0.25 = 0.8 and B = 0.2.
    size_t k = std::min(n - 1, static_cast<size_t>(t * n));
    double h = 1.0 / n, A = ((k + 1) * h - t) / h, B = 1 - A;
    return A * y[k] + B * y[k + 1] + ((A * A * A - A) * M[k] + (B * B * B - B) * M[k + 1]) * h * h / 6;
  }
};

TEST_F(PolynomialTest, SelectPixelsOfAnEightByEightImage) {
  Polynom* p = make(4, "%P%0S%1.3:1.2P%6.6:1.6P%6.4:6.3P%1.6:6.7P");
  ASSERT_NE(p, nullptr);
  // The corners inside the contour, row by row, from the reference.
  Periodic refX({1.3, 6.6, 6.4, 1.6}), refY({1.2, 1.6, 6.3, 6.7});
  // Eight pixels a side have nine corners a side, so corner is one larger than the image in both
  // directions.
  bool corner[9][9] = {};
  for (int row = 0; row <= 8; ++row) {
    std::vector<double> xs;
    // The contour is walked in fine steps of t. Each sign change of y - row is a crossing of that
    // row, placed at the middle of the step, so its error in t is at most half a step.
    const int steps = 200000;
    double prev = refY(0) - row;
    for (int k = 1; k <= steps; ++k) {
      double t = static_cast<double>(k) / steps, v = refY(t) - row;
      if ((prev < 0) != (v < 0)) xs.push_back(refX(t - 0.5 / steps));
      prev = v;
    }
    // Sorted by x, the crossings pair up as entry and exit. A pair at 1.4 and 6.5 would mark the
    // corners 2 to 6.
    std::sort(xs.begin(), xs.end());
    for (size_t k = 0; k + 1 < xs.size(); k += 2)
      for (int c = std::max(0, static_cast<int>(ceil(xs[k]))); c <= std::min(8, static_cast<int>(floor(xs[k + 1]))); ++c)
        corner[row][c] = true;
  }
  // A pixel belongs to the interior only if all four of its corners are inside the contour.
  int interior = 0;
  std::vector<unsigned char> expected(64);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      if (corner[r][c] && corner[r][c + 1] && corner[r + 1][c] && corner[r + 1][c + 1]) {
        expected[8 * r + c] = 255;
        ++interior;
      }
  // Guards the reference itself: an empty or a full selection would let the comparisons below pass
  // too easily.
  ASSERT_GT(interior, 10);
  ASSERT_LT(interior, 40);

  std::vector<unsigned char> pix(64, 7);
  // 2255 selects the interior kind with the value 255. The buffer starts at 7, so the comparison
  // also proves that pixels outside are set to 0.
  EXPECT_EQ(select(p, 8, 8, pix, 2255), interior);
  EXPECT_EQ(pix, expected);
  std::fill(pix.begin(), pix.end(), 7);
  // A negative mode inverts the selection: -1745 is 255 - 2000, the interior kind again with the
  // value 255, now written to the pixels outside.
  EXPECT_EQ(select(p, 8, 8, pix, -1745), 64 - interior);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(pix[k], expected[k] ? 0 : 255) << k;
  // Value 0 selects without writing; two bytes a pixel; the border and cover
  // kinds add up to the cover.
  std::vector<unsigned char> two(128, 9);
  // 128 bytes for 64 pixels make two bytes a pixel. With the value 0, selected pixels keep their 9
  // and the others are cleared, both bytes alike.
  EXPECT_EQ(select(p, 8, 8, two, 2000), interior);
  for (int k = 0; k < 64; ++k) {
    EXPECT_EQ(two[2 * k], expected[k] ? 9 : 0) << k;
    EXPECT_EQ(two[2 * k + 1], two[2 * k]) << k;
  }
  std::vector<unsigned char> scratch(64);
  int cover = select(p, 8, 8, scratch, 3001), border = select(p, 8, 8, scratch, 1001);
  EXPECT_EQ(cover, border + interior);
  EXPECT_EQ(select(p, 8, 8, scratch, 5001), 0);  // no such kind
  // The smallest int is the one value whose negation does not fit an int. It is written as a
  // difference because 2147483648 is itself no int literal.
  EXPECT_EQ(select(p, 8, 8, scratch, -2147483647 - 1), 64);  // the inversion of no such kind
  EXPECT_EQ(select(p, 0, 8, scratch, 2001), 0);
  std::string err = stderrOf([&] { EXPECT_EQ(select(p, 9, 8, scratch, 2001), 0); });
  EXPECT_NE(err.find("badarg:array:dim: polynom:select_pixels(): dim of arg #3 (64) too small!"), std::string::npos)
      << err;
  // A product beyond the int range is compared in 64 bits.
  err = stderrOf([&] { EXPECT_EQ(select(p, 65536, 65536, scratch, 2001), 0); });
  EXPECT_NE(err.find("too small"), std::string::npos) << err;
}

TEST_F(PolynomialTest, MouseDragsPointsAndTheCentre) {
  Polynom* p = make(3, "%0:1P%100:3P%200:7P%T%20M");
  const float c0x = p->store[0], c0y = p->store[1];
  EXPECT_EQ(event(p, 100, 3, 1), 1);  // a point
  EXPECT_EQ(p->base.selected, 3);
  EXPECT_EQ(event(p, 110, 50, 1), 1);
  EXPECT_EQ(p->base.index, 1);
  EXPECT_EQ(p->base.pos[2], p->base.mx);
  // The polynomial is fitted again during the drag, so it passes through the point at its new
  // place.
  EXPECT_NEAR(eval(p, p->base.pos[2]), p->base.pos[3], 1e-2);
  EXPECT_EQ(event(p, 0, 0, 0), 0);
  EXPECT_EQ(p->base.selected, 0);
  EXPECT_NE(p->store[1], c0y);  // the centre follows the curve
  // The centre handle moves the whole curve.
  std::vector<float> before = points(p);
  const float cx = p->store[0], cy = p->store[1];
  EXPECT_EQ(event(p, cx, cy, 1), 1);
  // selected tells the two handles apart: 3 for a point, 1 for the centre, which also reports
  // index -1 because it is no entry of the point list.
  EXPECT_EQ(p->base.selected, 1);
  EXPECT_EQ(p->base.index, -1);
  EXPECT_EQ(event(p, cx + 10, cy + 20, 1), 1);
  event(p, 0, 0, 0);
  // The shift is taken from the mouse position the curve recorded, since rounding to pixels can
  // make it differ from the (10, 20) asked for.
  const float dx = p->base.mx - cx, dy = p->base.my - cy;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(p->base.pos[2 * i], before[2 * i] + dx, 1e-3);
    EXPECT_NEAR(p->base.pos[2 * i + 1], before[2 * i + 1] + dy, 1e-3);
  }
  (void)c0x;
  // Nothing near: taken, nothing moves.
  before = points(p);
  // A press away from the handles returns 0 yet still sets active, which lasts until the release.
  EXPECT_EQ(event(p, 150, 150, 1), 0);
  EXPECT_EQ(p->base.active, 1);
  event(p, 0, 0, 0);
  EXPECT_EQ(points(p), before);
}

TEST_F(PolynomialTest, RightButtonTogglesTheDragMode) {
  // R starts the curve in the drag mode that moves everything, so the first right click has to
  // switch to moving single points.
  Polynom* p = make(3, "%0:1P%100:3P%200:7P%R%20M");
  EXPECT_EQ(event(p, 100, 3, 0, 1), 1);
  EXPECT_EQ(p->drag_mode, M2D_MODE_ADJUST);
  event(p, 0, 0, 0);
  EXPECT_EQ(event(p, 100, 3, 1), 1);
  EXPECT_EQ(event(p, 100, 40, 1), 1);  // drag mode 4: the point alone
  event(p, 0, 0, 0);
  EXPECT_EQ(p->base.pos[0], 0);
  EXPECT_NE(p->base.pos[3], 3);
  EXPECT_EQ(event(p, 100, p->base.pos[3], 0, 1), 1);
  EXPECT_EQ(p->drag_mode, M2D_MODE_MOVE);
  event(p, 0, 0, 0);
  const float y1 = p->base.pos[3];
  EXPECT_EQ(event(p, 100, y1, 1), 1);
  EXPECT_EQ(event(p, 100, y1 + 10, 1), 1);  // drag mode 3: everything
  event(p, 0, 0, 0);
  // Point 0 started at y = 1 and must shift by the same amount as the dragged point 1.
  EXPECT_NEAR(p->base.pos[1], 1 + (p->base.my - y1), 1e-3);
}

TEST_F(PolynomialTest, InsertAndDeleteOnAClosedSpline) {
  Polynom* p = make(3, "%P%0S%20:20P%160:40P%90:170P%0Q");
  Args m;
  m.i(M2D_MODE_CREATE);
  po_set_mode(m.dims, m.argv, p);
  // Near the curve between points 0 and 1.
  std::vector<float> mid = evalT(p, 1 / 6.0f);
  EXPECT_EQ(event(p, mid[0], mid[1] + 2, 1), 1);
  const float nx = p->base.mx, ny = p->base.my;
  EXPECT_EQ(event(p, mid[0] + 30, mid[1] + 30, 1), 0);  // one per press
  event(p, 0, 0, 0);
  ASSERT_EQ(p->base.num, 4);
  EXPECT_EQ(g_updates, 1);
  EXPECT_EQ(p->xspline->n, 4);
  EXPECT_EQ(p->base.pos[2], nx);
  EXPECT_EQ(p->base.pos[3], ny);
  // The former point 1 has moved up one place to make room for the new one.
  EXPECT_EQ(p->base.pos[4], 160);
  // With four points the knots are a quarter apart, so the inserted point 1 is now at t = 0.25.
  std::vector<float> xy = evalT(p, 0.25f);  // the curve passes through the new point
  EXPECT_NEAR(xy[0], p->base.pos[2], 1e-3);
  // Delete removes the point of the picked interval, down to two points.
  m.ints[0] = M2D_MODE_DELETE;
  po_set_mode(m.dims, m.argv, p);
  for (int left = 3; left >= 2; --left) {
    // The middle of the first interval: t = 0.125 with four points and 1/6 with three. It is
    // computed anew each time because a deletion changes both the curve and the spacing of its
    // knots.
    xy = evalT(p, 0.5f / p->base.num);
    EXPECT_EQ(event(p, xy[0], xy[1], 1), 1);
    event(p, 0, 0, 0);
    EXPECT_EQ(p->base.num, left);
  }
  EXPECT_EQ(p->base.pos[0], 160);  // point 0 went last
  xy = evalT(p, 0.25f);
  std::vector<float> before = points(p);
  EXPECT_EQ(event(p, xy[0], xy[1], 1), 0);  // not below two points
  event(p, 0, 0, 0);
  EXPECT_EQ(points(p), before);
  // One insertion and two deletions; the refused deletion must not call the hook.
  EXPECT_EQ(g_updates, 3);
}

TEST_F(PolynomialTest, RecordRoundTrip) {
  Polynom* a = make(5, "%P%S%T%10:10P%50:80P%90:20P%130:90P%170:30P");
  Args cb;
  cb.s("press").s(nullptr).s("up");
  mb_set_callbacks(cb.dims, cb.argv, a);
  const std::string text = m2dtest::written([&](FILE* f) { po_SAVE_polynomial(f, a); });
  // The record is exactly that of the marker base, so the spline and the centre are not in it and
  // have to be computed again after loading.
  EXPECT_EQ(text, m2dtest::written([&](FILE* f) { save_marker_base(f, &a->base); }));
  Polynom* b = make(3, "%P%S%T%1:1P%2:2P%3:3P");
  g_updates = 0;
  // The load returns 1 when the points needed more storage, 0 when they fit and -1 when the record
  // was refused.
  EXPECT_EQ(m2dtest::readFrom(text, [&](FILE* f) { return po_LOAD_polynomial(f, b); }), 1);  // grew
  EXPECT_EQ(g_updates, 1);
  EXPECT_EQ(b->base.num, 5);
  EXPECT_EQ(points(b), points(a));
  // Growing replaces the storage, and pos must again start two floats in, behind the centre.
  EXPECT_EQ(b->base.pos, b->store + 2);
  EXPECT_STREQ(b->base.press_list, "press");
  EXPECT_NEAR(b->store[0], a->store[0], 1e-4);  // the centre is computed again
  EXPECT_EQ(evalT(b, 0.3f), evalT(a, 0.3f));
  EXPECT_EQ(m2dtest::written([&](FILE* f) { po_SAVE_polynomial(f, b); }), text);

  // A record of one point, or a broken one, changes nothing.
  const std::string before = m2dtest::written([&](FILE* f) { po_SAVE_polynomial(f, b); });
  std::string one = text;
  size_t at = one.find("## nr of symbols and interaction mode: \n");
  ASSERT_NE(at, std::string::npos);
  // Keeps the start of a valid record and gives it a tail with a single point, fewer than the two
  // a curve needs.
  one = one.substr(0, at) + "## nr of symbols and interaction mode: \n1 0\n## symbol positions: \n7 8\n";
  EXPECT_EQ(m2dtest::readFrom(one, [&](FILE* f) { return po_LOAD_polynomial(f, b); }), -1);
  EXPECT_EQ(m2dtest::readFrom(text.substr(0, text.size() - 12), [&](FILE* f) { return po_LOAD_polynomial(f, b); }), -1);
  EXPECT_EQ(m2dtest::written([&](FILE* f) { po_SAVE_polynomial(f, b); }), before);
  EXPECT_EQ(b->base.num, 5);
  // A smaller record into a larger curve keeps its storage.
  Polynom* c = make(3, "%0:0P%1:1P%2:4P");
  const std::string small = m2dtest::written([&](FILE* f) { po_SAVE_polynomial(f, c); });
  EXPECT_EQ(m2dtest::readFrom(small, [&](FILE* f) { return po_LOAD_polynomial(f, b); }), 0);
  EXPECT_EQ(b->base.num, 3);
  // The curve keeps its own kind, here a parametric spline, and only rebuilds it for the three
  // points it loaded.
  EXPECT_EQ(b->xspline->n, 3);
}

}  // namespace
