// The polynomial in the editor on the private display: a program unit makes a
// closed spline contour with a centre handle in the window "markers"; real
// pointer events from XTest drag a point and the centre handle, insert and
// delete points on the curve, the callback units run, and the drawn curve
// moves in the window's pixels.
#include <math.h>

#include "m2d_editor_util.h"

namespace {

using m2dtest::Escaped;

// Yellow points (symbol 3, size 14), a red centre handle, a curve in colour 3
// through (60, 60), (180, 80) and (110, 190). The input sets the mode; the
// outputs show the point count, the first two points and the curve at
// t = 1/6.
const char* kProgram =
    "#import <markers2d>\n"
    "polynomial c;\n"
    "void init() {\n"
    "  c = polynomial(\"markers\", 3, \"%P%0S%3:2T%5:3C%14:3M%60:60P%180:80P%110:190P\");\n"
    "  c.set_callbacks(\">press_cb\", \">drag_cb\", \"release_cb\");\n"
    "  check_gadgets_for(\"markers\");\n"
    "}\n"
    "method main(in float mode, out float n, out float x0, out float y0, out float x1, out float y1,\n"
    "            out float ex, out float ey) {\n"
    "  if (mode > 0) c.set_mode((int)mode);\n"
    "  n = c.num;\n"
    "  x0 = c.pos[0]; y0 = c.pos[1]; x1 = c.pos[2]; y1 = c.pos[3];\n"
    "  float xy[2];\n"
    "  c.eval(0.16666667, xy);\n"
    "  ex = xy[0]; ey = xy[1];\n"
    "}\n";

class PolynomialInEditor : public m2dtest::M2dEditor {
 protected:
  static void SetUpTestSuite() { StartWithFolder("m2dpolyeditor"); }
  static void TearDownTestSuite() { Stop(); }

  void Build() {
    Make("m2d_window", "Ok", 40, 40);
    press_ = Make("m2d_probe", "Ok", 140, 40, "press_cb");
    drag_ = Make("m2d_probe", "Ok", 240, 40, "drag_cb");
    release_ = Make("m2d_probe", "Ok", 340, 40, "release_cb");
    prog_ = Make("prog_unit", "0=\"" + Escaped(kProgram) + "\" Ok", 440, 40);
  }
  void Program(int mode = 0) {
    In(prog_, 0) = static_cast<float>(mode);
    ASSERT_EQ(exec_unit(ZelWrappedUnit(prog_)), 0) << vok_errtext();
    In(prog_, 0) = 0;
  }
  float O(int k) { return Out(prog_, k); }
  // Whether one of the 3 x 3 pixels around a data point has the colour.
  bool CurveNear(float x, float y) { return NearAt(x, y, curve_); }
  // A point's disc of radius 7 shows beside the curve drawn over it.
  bool PointAt(float x, float y, unsigned rgb) {
    int px, py;
    PixelOf(x, y, &px, &py);
    const int off[8][2] = {{4, 4}, {-4, 4}, {4, -4}, {-4, -4}, {5, 0}, {-5, 0}, {0, 5}, {0, -5}};
    for (const auto& o : off)
      if (Pixel(px + o[0], py + o[1]) == rgb) return true;
    return false;
  }

  unitptr press_ = nullptr, drag_ = nullptr, release_ = nullptr, prog_ = nullptr;
  unsigned curve_ = 0;
};

TEST_F(PolynomialInEditor, DragsInsertionsAndDeletionsMoveTheDrawnCurve) {
  Build();
  ASSERT_NE(prog_, nullptr);
  ASSERT_TRUE(Window());
  Pump();
  const unsigned yellow = vok_rgb_of_color(5), red = vok_rgb_of_color(2), black = vok_rgb_of_color(0);
  curve_ = vok_rgb_of_color(3);
  ASSERT_NE(curve_, black);
  Program();
  ASSERT_EQ(O(0), 3.0f);
  EXPECT_TRUE(PointAt(60, 60, yellow));
  EXPECT_TRUE(PointAt(180, 80, yellow));
  const float cx = (60 + 180 + 110) / 3.0f, cy = (60 + 80 + 190) / 3.0f;
  EXPECT_EQ(PixelAt(cx, cy), red);
  const float e0x = O(5), e0y = O(6);
  EXPECT_TRUE(CurveNear(e0x, e0y));

  // Drag point 1 from (180, 80) 30 pixels right and 40 down.
  int px, py;
  PixelOf(180, 80, &px, &py);
  Drag(px, py, px + 30, py + 40);
  float nx, ny;
  DataOf(px + 30, py + 40, &nx, &ny);
  Program();
  EXPECT_EQ(O(3), nx);
  EXPECT_EQ(O(4), ny);
  EXPECT_EQ(Runs(press_), 0);  // the press list runs on insertions and deletions
  EXPECT_GE(Runs(drag_), 6);
  EXPECT_EQ(Runs(release_), 1);
  EXPECT_EQ(In(drag_, 0), 1.0f);  // the dragged point's index
  EXPECT_TRUE(PointAt(nx, ny, yellow));
  EXPECT_FALSE(PointAt(180, 80, yellow));
  const float e1x = O(5), e1y = O(6);
  EXPECT_GT(fabsf(e1x - e0x) + fabsf(e1y - e0y), 8.0f);
  EXPECT_TRUE(CurveNear(e1x, e1y));
  EXPECT_FALSE(CurveNear(e0x, e0y));

  // The centre handle moves the whole curve.
  const float kx = (60 + nx + 110) / 3.0f, ky = (60 + ny + 190) / 3.0f;
  EXPECT_TRUE(NearAt(kx, ky, red));
  PixelOf(kx, ky, &px, &py);
  Drag(px, py, px - 25, py - 20);
  float dx, dy;
  DataOf(px - 25, py - 20, &dx, &dy);
  Program();
  EXPECT_NEAR(O(1), 60 + (dx - kx), 1.01f);
  EXPECT_NEAR(O(2), 60 + (dy - ky), 1.01f);
  EXPECT_NEAR(O(3), nx + (dx - kx), 1.01f);
  EXPECT_EQ(In(drag_, 0), -1.0f);
  EXPECT_TRUE(NearAt(dx, dy, red));
  EXPECT_TRUE(PointAt(O(1), O(2), yellow));
  EXPECT_FALSE(PointAt(60, 60, yellow));
  const float e2x = O(5), e2y = O(6);
  EXPECT_TRUE(CurveNear(e2x, e2y));
  EXPECT_FALSE(CurveNear(e1x, e1y));

  // Insertion: a click on the curve between points 0 and 1 adds a point there.
  Program(M2D_MODE_CREATE);
  int pressed = Runs(press_);
  PixelOf(e2x, e2y, &px, &py);
  Click(px, py);
  float ix, iy;
  DataOf(px, py, &ix, &iy);
  Program();
  ASSERT_EQ(O(0), 4.0f);
  EXPECT_EQ(O(3), ix);
  EXPECT_EQ(O(4), iy);
  EXPECT_EQ(Runs(press_), pressed + 1);
  EXPECT_EQ(In(press_, 0), 3.0f);  // the index is the point count before
  EXPECT_TRUE(PointAt(ix, iy, yellow));

  // Deletion: a click on the curve at point 0 removes it.
  const float p0x = O(1), p0y = O(2);
  Program(M2D_MODE_DELETE);
  PixelOf(p0x, p0y, &px, &py);
  Click(px, py);
  Program(M2D_MODE_ADJUST);
  ASSERT_EQ(O(0), 3.0f);
  EXPECT_EQ(O(1), ix);
  EXPECT_EQ(O(2), iy);
  EXPECT_FALSE(PointAt(p0x, p0y, yellow));
  // The curve no longer passes through the deleted point.
  EXPECT_FALSE(CurveNear(p0x, p0y));
}

}  // namespace
