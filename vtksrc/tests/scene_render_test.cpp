// Scene objects drawn by the off-screen engine, read back as pixels: glyph
// kinds and colours, picks of glyphs, surface cells and programmable actors,
// hulls, axes following the scene, textures, keyword labels and texts.
#include <gtest/gtest.h>

#include "CAxes.h"
#include "CGlyphs.h"
#include "CHull.h"
#include "COSRender.h"
#include "CPolyData.h"
#include "CProgrammableActors.h"
#include "CSurf.h"
#include "CText.h"
#include "vtkInteractorStyleVok.h"
#include "vtkKeywordsActor.h"
#include "vtk_test_util.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkOutlineSource.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using vtkt::isBackground;

namespace {

// Runs once before the tests: it draws one frame in a 4 x 4 off-screen engine and pins the GL
// drivers while that engine still exists. The tests below then share one pattern: fill the data,
// attach an object to an engine, set the camera, call Update, and read pixels through Image at
// places found with project.
class PinDrivers : public ::testing::Environment {
 public:
  void SetUp() override {
    COSRender e(4, 4);
    e.OpenWindow();
    e.Update(1);
    vtkt::pinGLDrivers();
  }
};
// Registered during static initialisation, so it is in place before the tests start; googletest
// takes ownership of the object.
const auto* gPin = ::testing::AddGlobalTestEnvironment(new PinDrivers);

// Owns one picture read back from an engine. Row 0 is the bottom row, the same direction as the
// window coordinates that project returns.
struct Image {
  // These must stay declared before px: members are initialised in order of declaration, and
  // GetImage fills the corners by reference while px is initialised. Declared later, the zeros
  // would overwrite its results.
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  unsigned char* px;
  explicit Image(CRender& e) : px(e.GetImage(x1, y1, x2, y2, -1)) {}
  ~Image() { std::free(px); }
  // Both corners are inclusive, hence the + 1: columns 0 to 199 are 200 pixels wide.
  int w() const { return x2 - x1 + 1; }
  int h() const { return y2 - y1 + 1; }
  // Three bytes a pixel, rows packed without padding. With w() = 200, pixel (5, 2) starts at byte
  // 3 * (2 * 200 + 5) = 1215. Nothing checks the range, so x and y must lie inside the picture.
  const unsigned char* at(int x, int y) const { return px + 3 * (y * w() + x); }
  struct Box {
    // Starts inside out, so the first matching pixel sets all four sides and x1 = -1 still marks a
    // box without a match. Test empty() before using w() or h(), which are negative for such a
    // box.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
    int w() const { return x1 - x0 + 1; }
    int h() const { return y1 - y0 + 1; }
  };
  // The bounding box of the pixels that pass the test.
  Box box(const std::function<bool(const unsigned char*)>& test) const {
    Box b;
    for (int y = 0; y < h(); ++y)
      for (int x = 0; x < w(); ++x)
        if (test(at(x, y))) {
          b.x0 = std::min(b.x0, x);
          b.y0 = std::min(b.y0, y);
          b.x1 = std::max(b.x1, x);
          b.y1 = std::max(b.y1, y);
        }
    return b;
  }
};

// Allows a difference of 2 per channel, enough for rounding when colours are stored in bytes.
bool near(const unsigned char* p, int r, int g, int b) {
  return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
}
// Looser than near for red text: a darker edge pixel such as (160, 40, 40) counts here, while near
// against pure red would refuse it.
bool reddish(const unsigned char* p) { return p[0] > 150 && p[1] < 90 && p[2] < 90; }
bool notBackground(const unsigned char* p) { return !isBackground(p); }

// Copies the values into a malloc'ed block. Each caller in this file hands it to SetData with true
// as the last argument, so the poly data owns the block and the test must not free it.
float* matrix(const std::vector<float>& v) {
  auto* d = static_cast<float*>(std::malloc(sizeof(float) * v.size()));
  std::memcpy(d, v.data(), sizeof(float) * v.size());
  return d;
}

// A camera looking down -z at (cx, cy, 0), parallel, showing 2 * scale vertically.
void topView(CRender& e, double cx, double cy, double scale) {
  vtkCamera* cam = e.Renderer->GetActiveCamera();
  cam->ParallelProjectionOn();
  cam->SetFocalPoint(cx, cy, 0);
  cam->SetPosition(cx, cy, 20);
  cam->SetViewUp(0, 1, 0);
  cam->SetParallelScale(scale);
  // The camera was moved by hand, so the near and far planes must be fitted again or they could
  // cut the scene away.
  e.Renderer->ResetCameraClippingRange();
}

void project(CRender& e, float x, float y, float z, int& px, int& py) {
  float wx, wy, wz;
  e.World2Win(x, y, z, wx, wy, wz);
  // Adding 0.5 before the cast rounds to the nearest pixel: 74.6 gives 75. The cast cuts towards
  // zero, so this holds for points inside the window, not for negative coordinates.
  px = static_cast<int>(wx + 0.5f);
  py = static_cast<int>(wy + 0.5f);
}

// Four glyphs in a row, one of each kind, coloured by their RGBA columns:
// red cube, green sphere, blue cylinder, yellow cone.
struct GlyphRow {
  // The order of the members matters at the end: they are destroyed in reverse, so the glyphs go
  // first, then the poly data, then the engine they were attached to.
  COSRender e{200, 100};
  CPolyData p;
  CGlyphs g;
  static constexpr int kColours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
  GlyphRow() {
    // x, y, z, kind, red, green, blue
    p.SetData(matrix({0, 0, 0, 0, 1, 0, 0,  //
                      3, 0, 0, 1, 0, 1, 0,  //
                      6, 0, 0, 2, 0, 0, 1,  //
                      9, 0, 0, 3, 1, 1, 0}),
              7, 4, true);
    // With no lookup column, the colours come from columns 4 to 6. These are set before
    // UpdateColors, and ColorPolyData below makes the glyphs use the result.
    p.LookupComponent = -1;
    p.RedComponent = 4;
    p.GreenComponent = 5;
    p.BlueComponent = 6;
    p.UpdatePoints();
    p.UpdateColors();
    e.OpenWindow();
    g.SetPolyData(&p);
    // Column 3 holds the kind, so the rows with 0, 1, 2 and 3 get four different shapes.
    g.SetGlyphComp(3);
    g.ColorPolyData();
    // Full ambient and no diffuse light make the colour independent of the surface's angle, so a
    // pixel can be compared with the exact colour of its row.
    g.Actor->GetProperty()->SetAmbient(1);
    g.Actor->GetProperty()->SetDiffuse(0);
    g.SetRender(&e);
    // Shows 6 units over 100 pixels, about 16.7 pixels a unit. The 200 pixels of width then cover
    // x from -1.5 to 10.5, which puts the glyphs near columns 25, 75, 125 and 175.
    topView(e, 4.5, 0, 3);
    e.Update(RENDER_UPDATE_REDRAW);
  }
};

TEST(SceneRender, EachGlyphKindShowsItsColourAtItsPoint) {
  GlyphRow s;
  Image img(s.e);
  ASSERT_NE(img.px, nullptr);
  for (int i = 0; i < 4; ++i) {
    int x, y;
    project(s.e, 3.0f * i, 0, 0, x, y);
    const int* c = GlyphRow::kColours[i];
    // the centre and a pixel 5 to each side lie on the glyph
    for (int dx : {-5, 0, 5})
      EXPECT_TRUE(near(img.at(x + dx, y), c[0], c[1], c[2]))
          << "glyph " << i << " at " << x + dx << "," << y << ": " << int(img.at(x + dx, y)[0]) << " "
          << int(img.at(x + dx, y)[1]) << " " << int(img.at(x + dx, y)[2]);
  }
  // between the glyphs, above and below them: background
  for (float gx : {1.5f, 4.5f, 7.5f}) {
    int x, y;
    project(s.e, gx, 0, 0, x, y);
    EXPECT_TRUE(isBackground(img.at(x, y))) << gx;
    // Goes back to the x of a glyph, 0, 3 or 6, but at height 1.6, twice the sphere's radius and
    // so clear of the shapes.
    project(s.e, gx - 1.5f, 1.6f, 0, x, y);
    EXPECT_TRUE(isBackground(img.at(x, y))) << gx;
  }
  // the sphere (radius 0.8) is wider than the cube (edge 1)
  auto width = [&](int i) {
    int x, y;
    project(s.e, 3.0f * i, 0, 0, x, y);
    // Walks left and right from the glyph's centre until the next pixel is background or the
    // picture ends. The result counts both end pixels.
    int l = x, r = x;
    while (l > 0 && !isBackground(img.at(l - 1, y))) --l;
    while (r < img.w() - 1 && !isBackground(img.at(r + 1, y))) ++r;
    return r - l + 1;
  };
  // The view is 2 * 3 = 6 units high on 100 pixels, so the cube should be about 16.7 pixels wide
  // and the sphere 1.6 times that, about 26.7.
  float unit = 100.0f / 6;  // pixels per unit
  EXPECT_NEAR(width(0), unit, 2);
  EXPECT_NEAR(width(1), 1.6 * unit, 2);
}

TEST(SceneRender, ConstantColourAndDisabledGlyphs) {
  GlyphRow s;
  // One constant colour replaces the four row colours, so each glyph must now be magenta.
  s.g.ColorConst(1, 0, 1);
  s.e.Update(RENDER_UPDATE_REDRAW);
  {
    Image img(s.e);
    for (int i = 0; i < 4; ++i) {
      int x, y;
      project(s.e, 3.0f * i, 0, 0, x, y);
      EXPECT_TRUE(near(img.at(x, y), 255, 0, 255)) << i;
    }
  }
  // A kind of -1 draws no glyph, which leaves a picture without a single foreground pixel.
  s.g.SetGlyph(-1);
  s.e.Update(RENDER_UPDATE_REDRAW);
  Image img(s.e);
  EXPECT_TRUE(img.box(notBackground).empty());
}

TEST(SceneRender, PicksOfGlyphsReportTheirPoints) {
  GlyphRow s;
  struct Seen {
    CGlyphs* g;
    std::vector<int> points;
  } seen{&s.g, {}};
  // the user's method runs after the glyphs recorded the point
  s.g.SetUserPickedMethod([](void* a) {
    auto* v = static_cast<Seen*>(a);
    v->points.push_back(v->g->PickedPoint);
  }, &seen, nullptr);
  // Not in the order of the rows, so a plain counter could not pass for the picked point. Point 0
  // comes last for the check after the miss.
  for (int i : {1, 2, 3, 0}) {
    int x, y;
    project(s.e, 3.0f * i, 0, 0, x, y);
    s.e.Picker->Pick(x, y, 0, s.e.Renderer);
  }
  EXPECT_EQ(seen.points, (std::vector<int>{1, 2, 3, 0}));
  // empty space: no pick event on the glyphs
  s.e.Picker->Pick(2, 2, 0, s.e.Renderer);
  EXPECT_EQ(seen.points.size(), 4u);
  // The miss leaves the last picked point in place, so a reader of PickedPoint alone can't tell
  // that the latest pick hit nothing.
  EXPECT_EQ(s.g.PickedPoint, 0);
}

TEST(SceneRender, SurfaceCellsArePickedWithTheirPoints) {
  COSRender e(100, 100);
  e.OpenWindow();
  CPolyData p;
  std::vector<float> grid;
  for (int u = 0; u < 3; ++u)
    for (int v = 0; v < 3; ++v) grid.insert(grid.end(), {float(v), float(u), 0});
  p.SetData(matrix(grid), 3, 9, true);
  p.UpdatePoints();
  CSurf s;
  s.SetPolyData(&p);
  // A 3 x 3 mesh starting at point 0 makes four cells.
  s.AddMesh(3, 3, 0);
  s.ColorConst(0, 1, 0);
  s.Actor->GetProperty()->SetAmbient(1);
  s.Actor->GetProperty()->SetDiffuse(0);
  s.SetRender(&e);
  topView(e, 1, 1, 1.5);
  e.Update(RENDER_UPDATE_REDRAW);
  Image img(e);
  int x, y;
  project(e, 1.5f, 0.5f, 0, x, y);
  EXPECT_TRUE(near(img.at(x, y), 0, 255, 0));
  // Just outside the grid, which ends at 2, yet inside the view, which reaches 2.5.
  project(e, 2.3f, 2.3f, 0, x, y);
  EXPECT_TRUE(isBackground(img.at(x, y)));
  project(e, 1.5f, 0.5f, 0, x, y);
  e.Picker->Pick(x, y, 0, e.Renderer);
  // Cell 1 covers x from 1 to 2 and y from 0 to 1. Its corners are listed around the edge, 1, 2,
  // 5, 4, not in rising order.
  EXPECT_EQ(s.PickedCell, 1);
  ASSERT_EQ(s.PickedPointCount, 4);
  EXPECT_EQ(std::vector<int>(s.PickedPointIds, s.PickedPointIds + 4), (std::vector<int>{1, 2, 5, 4}));
  // A pixel is 3 / 100 = 0.03 units, and rounding to a pixel can shift the pick by half of that,
  // so 0.05 leaves some room.
  EXPECT_NEAR(s.PickedPosition[0], 1.5, 0.05);
  EXPECT_NEAR(s.PickedPosition[1], 0.5, 0.05);
  // the colours of the points through the lookup table
  p.LookupComponent = 0;
  p.UpdateColors();
  s.ColorPolyData();
  Image coloured(e);
  // The lookup value is column 0, the x coordinate, which runs from 0 to 2. The samples at 0.2 and
  // 1.8 lie near the two ends of the colour range.
  project(e, 0.2f, 1.0f, 0, x, y);
  const unsigned char* left = coloured.at(x, y);
  project(e, 1.8f, 1.0f, 0, x, y);
  const unsigned char* right = coloured.at(x, y);
  EXPECT_GT(left[2], left[0]);   // low values blue
  EXPECT_GT(right[0], right[2]);  // high values red
}

TEST(SceneRender, HullOfTheCornersCoversTheirBox) {
  COSRender e(100, 100);
  e.OpenWindow();
  CPolyData p;
  std::vector<float> corners;
  // The three bits of i give the corner: i = 5 is binary 101, so x = 1, y = 0, z = 1.
  for (int i = 0; i < 8; ++i) corners.insert(corners.end(), {float(i & 1), float((i >> 1) & 1), float(i >> 2)});
  p.SetData(matrix(corners), 3, 8, true);
  p.UpdatePoints();
  CHull h(2);
  h.SetPolyData(&p);
  h.ColorConst(1, 0, 0);
  h.Actor->GetProperty()->SetAmbient(1);
  h.Actor->GetProperty()->SetDiffuse(0);
  h.SetRender(&e);
  // In a parallel view from above, the near and far faces of the cube cover the same square, so
  // the depth adds nothing to the measured box.
  topView(e, 0.5, 0.5, 1);
  e.Update(RENDER_UPDATE_REDRAW);
  Image img(e);
  Image::Box b = img.box([](const unsigned char* q) { return near(q, 255, 0, 0); });
  ASSERT_FALSE(b.empty());
  EXPECT_NEAR(b.w(), 50, 3);  // the unit square at 50 pixels a unit
  EXPECT_NEAR(b.h(), 50, 3);
  h.SetRecursion(0);
  EXPECT_EQ(h.Recursion, 0);
}

TEST(SceneRender, BoundsAxesFollowTheSceneOnEveryUpdate) {
  COSRender e(120, 120);
  e.OpenWindow();
  CPolyData p;
  p.SetData(matrix({0, 0, 0, 4, 2, 1}), 3, 2, true);
  p.UpdatePoints();
  CSurf s;
  s.SetPolyData(&p);
  int line[2] = {0, 1};
  // One cell joins the two points, a diagonal whose bounds are 0 to 4, 0 to 2 and 0 to 1.
  p.AddCell(3, 2, line);
  s.SetRender(&e);
  CAxes a;
  a.SetRender(&e);
  // Attaching the axes also registers them with the engine, and through this link Update can
  // refresh their bounds.
  ASSERT_EQ(e.BoundsAxes, &a);
  e.Update(RENDER_UPDATE_RESET_CAMERA);
  double b[6];
  a.Outline->GetBounds(b);
  EXPECT_DOUBLE_EQ(b[1], 4);
  EXPECT_DOUBLE_EQ(b[3], 2);
  // the scene grows: the next update moves the axes
  p.Data[3] = 7;
  // Data[3] is the x of the second row. A write into the array reaches the scene only after
  // UpdatePoints.
  p.UpdatePoints();
  e.Update(RENDER_UPDATE_REDRAW);
  a.Outline->GetBounds(b);
  EXPECT_DOUBLE_EQ(b[1], 7);
  // fixed bounds stay
  float fixed[6] = {-1, 1, -1, 1, -1, 1};
  // From here on the axes ignore the scene: x grows to 9 below, but the outline keeps its maximum
  // of 1.
  a.SetBounds(fixed);
  p.Data[3] = 9;
  p.UpdatePoints();
  e.Update(RENDER_UPDATE_REDRAW);
  a.Outline->GetBounds(b);
  EXPECT_DOUBLE_EQ(b[1], 1);
  // the axes and the outline box are drawn
  Image img(e);
  EXPECT_FALSE(img.box(notBackground).empty());
}

// A directory with one BMP of 24 bits, written by GraphicsMagick.
std::string blueTextureDir() {
  std::string dir = vtkt::tempPath("blue");
  mkdir(dir.c_str(), 0755);
  int status = -1;
  // TrueColor asks for 24 bits a pixel; a picture with a single colour could otherwise be stored
  // with a palette.
  vtkt::runCapture({ZEL_GM, "convert", "-size", "4x4", "xc:blue", "-type", "TrueColor", "BMP3:" + dir + "/b.bmp"},
                   &status);
  // An EXPECT, because ASSERT can't be used in a function that returns a value. Status starts at
  // -1, so a command that never ran fails too.
  EXPECT_EQ(status, 0);
  return dir;
}

TEST(SceneRender, ProgrammableActorsArePickedAndTextured) {
  COSRender e(160, 80);
  e.OpenWindow();
  float data[] = {-2, 0, 0, 2, 0, 0};
  CProgrammableActors a;
  a.SetData(data, 3, 2);
  float red[3] = {1, 0, 0};
  a.SetFixColor(red);
  a.SetFixAmbient(1);
  a.SetFixDiffuse(0);
  a.SetPickable(1);
  // Builds the actors from the rows, after the colour, light and pick settings. Later changes of
  // the settings go through UpdateAttributes, as below.
  a.InitActorsFromData();
  a.SetRender(&e);
  std::vector<int> rows;
  struct Ctx {
    CProgrammableActors* a;
    std::vector<int>* rows;
  } ctx{&a, &rows};
  a.SetUserPickedMethod([](void* c) {
    auto* x = static_cast<Ctx*>(c);
    x->rows->push_back(x->a->PickedRow);
  }, &ctx, nullptr);
  // Shows 4 units over 80 pixels, 20 pixels a unit, so the actors at -2 and 2 stand near columns
  // 40 and 120.
  topView(e, 0, 0, 2);
  e.Update(RENDER_UPDATE_REDRAW);
  int x[2], y[2];
  for (int i = 0; i < 2; ++i) project(e, data[3 * i], 0, 0, x[i], y[i]);
  {
    Image img(e);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(near(img.at(x[i], y[i]), 255, 0, 0)) << i;
    int mx, my;
    project(e, 0, 0, 0, mx, my);
    EXPECT_TRUE(isBackground(img.at(mx, my)));
  }
  e.Picker->Pick(x[1], y[1], 0, e.Renderer);
  e.Picker->Pick(2, 2, 0, e.Renderer);  // empty space: told too, row -1
  e.Picker->Pick(x[0], y[0], 0, e.Renderer);
  EXPECT_EQ(rows, (std::vector<int>{1, -1, 0}));

  // a texture of the directory on white actors
  std::string dir = blueTextureDir();
  // Keeps whatever the texture calls print out of the test's output.
  testing::internal::CaptureStdout();
  a.SetTexturePath(dir);
  a.SetFixTexture(0);
  testing::internal::GetCapturedStdout();
  float white[3] = {1, 1, 1};
  // A texture is multiplied by the actor's colour. White leaves the blue as it is, while the
  // earlier red would turn it black.
  a.SetFixColor(white);
  a.UpdateAttributes();
  e.Update(RENDER_UPDATE_REDRAW);
  Image img(e);
  EXPECT_TRUE(near(img.at(x[0], y[0]), 0, 0, 255)) << int(img.at(x[0], y[0])[0]) << " "
                                                   << int(img.at(x[0], y[0])[1]) << " " << int(img.at(x[0], y[0])[2]);
  std::filesystem::remove_all(dir);
}

TEST(SceneRender, KeywordLabelKeepsItsPixelSizeWhileTheCameraTurns) {
  COSRender e(240, 240);
  e.OpenWindow();
  CText t;
  t.SetRender(&e);
  t.DefaultScale = 18;
  // Clears green and blue, so the label is red and reddish can find it. The defaults are set
  // before the keywords are added.
  t.DefaultColor[1] = t.DefaultColor[2] = 0;
  // Shows two of the three lines; the third appears at the end of the test.
  t.KeywordLines = 2;
  ASSERT_EQ(t.AddKeywords(1, 1, 0, const_cast<char*>("alpha\nbeta\ngamma")), 1);
  vtkCamera* cam = e.Renderer->GetActiveCamera();
  cam->SetFocalPoint(0, 0, 0);
  cam->SetPosition(0, 0, 8);
  cam->SetViewUp(0, 1, 0);
  e.Update(RENDER_UPDATE_ADD);
  Image::Box before;
  int px, py;
  {
    Image img(e);
    before = img.box(reddish);
    project(e, 1, 1, 0, px, py);
  }
  ASSERT_FALSE(before.empty());
  EXPECT_NEAR(before.x0, px, 3);
  // The label starts at its point, with the lower left corner there. The margin is wider
  // vertically because glyphs need not reach the bottom of their line.
  EXPECT_NEAR(before.y0, py, 8);
  EXPECT_GT(before.h(), 25);  // two lines of 18 points
  EXPECT_LT(before.h(), 60);
  cam->Azimuth(50);
  cam->Elevation(30);
  // Elevation moves the camera but leaves the view-up vector unchanged, so it must be made
  // perpendicular to the new viewing direction.
  cam->OrthogonalizeViewUp();
  e.Renderer->ResetCameraClippingRange();
  e.Update(RENDER_UPDATE_REDRAW);
  Image img(e);
  Image::Box after = img.box(reddish);
  int qx, qy;
  project(e, 1, 1, 0, qx, qy);
  ASSERT_FALSE(after.empty());
  EXPECT_GT(std::abs(qx - px) + std::abs(qy - py), 10);  // the point moved on the screen
  EXPECT_NEAR(after.x0, qx, 3);
  EXPECT_NEAR(after.y0, qy, 8);
  EXPECT_NEAR(after.w(), before.w(), 1);
  EXPECT_NEAR(after.h(), before.h(), 1);
  // three lines are taller
  t.SetNumKeywords(1, 3);
  e.Update(RENDER_UPDATE_REDRAW);
  Image three(e);
  EXPECT_GT(three.box(reddish).h(), after.h() + 10);
}

// The width on screen of a 3-D text before and after the camera turns 70
// degrees about the vertical.
std::pair<int, int> textWidths(int mode) {
  COSRender e(240, 120);
  e.OpenWindow();
  CText t;
  t.SetRender(&e);
  t.Mode = mode;
  t.DefaultScale = 1;
  t.AddText(0, 0, 0, const_cast<char*>("HHHH"));
  vtkCamera* cam = e.Renderer->GetActiveCamera();
  cam->ParallelProjectionOn();
  cam->SetParallelScale(2.5);
  // Aims at half the height of the text and not at its base line, so the text stays in view while
  // the camera turns around this point.
  cam->SetFocalPoint(0, 0.5, 0);
  cam->SetPosition(0, 0.5, 10);
  cam->SetViewUp(0, 1, 0);
  e.Update(RENDER_UPDATE_ADD);
  int w0;
  {
    Image img(e);
    w0 = img.box(notBackground).w();
  }
  // A text fixed in space shrinks to cos 70, about 0.34 of its width, under this turn; one that
  // faces the camera keeps its width.
  cam->Azimuth(70);
  e.Renderer->ResetCameraClippingRange();
  e.Update(RENDER_UPDATE_REDRAW);
  Image img(e);
  return {w0, img.box(notBackground).w()};
}

TEST(SceneRender, TextFacesTheCameraUnlessTheModeFixesIt) {
  auto follower = textWidths(0);
  auto fixed = textWidths(TEXT_MODE_ARIAL | TEXT_MODE_BOLD);
  ASSERT_GT(follower.first, 60);
  EXPECT_NEAR(fixed.first, follower.first, 1);
  EXPECT_NEAR(follower.second, follower.first, 2);
  // Half the width is a roomy limit between the expected third and an unchanged width.
  EXPECT_LT(fixed.second, follower.first / 2);
}

TEST(SceneRender, TwoDimensionalTextIsPlacedFromTheTop) {
  COSRender e(200, 300);
  e.OpenWindow();
  CText t;
  t.SetRender(&e);
  t.DefaultScale = 14;
  t.DefaultColor[1] = t.DefaultColor[2] = 0;
  ASSERT_EQ(t.AddText2D(10, 10, const_cast<char*>("Top")), 1);
  // The second argument counts down from the top edge, while the actor's position counts up from
  // the bottom: 300 - 10 = 290.
  EXPECT_DOUBLE_EQ(t.Texts2D[0]->GetPosition()[1], 290);
  ASSERT_EQ(t.AddText2D(10, 280, const_cast<char*>("Low")), 2);
  e.Update(RENDER_UPDATE_ADD);
  Image img(e);
  // One box around both texts: its lower side comes from "Low", its upper side from "Top".
  Image::Box top = img.box([](const unsigned char* q) { return reddish(q); });
  ASSERT_FALSE(top.empty());
  EXPECT_NEAR(top.y0, 20, 4);   // the lower text's bottom line at 300 - 280
  EXPECT_GE(top.y1, 292);       // the upper text from 290 up
  EXPECT_NEAR(top.x0, 10, 3);
  t.Remove2D();
  EXPECT_EQ(t.Count2D, 0);
  // Removing the texts doesn't prove the picture changed, so the scene is drawn again before the
  // pixels are read.
  e.Update(RENDER_UPDATE_REDRAW);
  Image none(e);
  EXPECT_TRUE(none.box(reddish).empty());
}

}  // namespace
