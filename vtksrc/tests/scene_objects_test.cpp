// The scene objects without a window: poly data, glyphs, surfaces, axes,
// the texture and glyph-source tables, keyword labels, programmable actors
// and texts.
#include <gtest/gtest.h>

#include "CAxes.h"
#include "CGlyphs.h"
#include "COSRender.h"
#include "CPolyData.h"
#include "CProgrammableActors.h"
#include "CSurf.h"
#include "CText.h"
#include "LUTSourceMapper.h"
#include "LUTTexture.h"
#include "vtkInteractorStyleVok.h"
#include "vtkKeywordsActor.h"
#include "vtk_test_util.h"

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCubeAxesActor2D.h>
#include <vtkFloatArray.h>
#include <vtkFollower.h>
#include <vtkImageData.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include "vtkVokGlyphFilter.h"
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkTexture.h>
#include <vtkUnsignedCharArray.h>
#include <vtkVectorText.h>

#include <sstream>

#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A matrix the poly data owns, copied from the rows given.
float* matrix(const std::vector<float>& v) {
  // The vector passed in is a temporary that dies with the caller's statement, so the values need
  // a heap block that outlives it.
  auto* d = static_cast<float*>(std::malloc(sizeof(float) * v.size()));
  std::memcpy(d, v.data(), sizeof(float) * v.size());
  return d;
}

// The two rows (0, 0, 0) and (2, 4, 8) give extents 2, 4 and 8. A wanted size of 1 on each axis
// makes the scales 1/2, 1/4 and 1/8, which bring the far point to (1, 1, 1).
TEST(PolyData, DimensionModeScalesEachAxisToItsExtent) {
  CPolyData p;
  p.SetData(matrix({0, 0, 0, 2, 4, 8}), 3, 2, true);
  p.SetXYZDimension(1, 1, 1);
  ASSERT_EQ(p.UpdatePoints(), 1);
  EXPECT_FLOAT_EQ(p.Scales[0], 0.5f);
  EXPECT_FLOAT_EQ(p.Scales[1], 0.25f);
  EXPECT_FLOAT_EQ(p.Scales[2], 0.125f);
  double q[3];
  p.PolyData->GetPoint(1, q);
  EXPECT_DOUBLE_EQ(q[0], 1);
  EXPECT_DOUBLE_EQ(q[1], 1);
  EXPECT_DOUBLE_EQ(q[2], 1);
  // scale mode leaves the scales as given
  p.SetXYZScale(2, 1, 1);
  // The setter alone moves no point; UpdatePoints applies the new scale, so x becomes 2 * 2 = 4.
  // Giving scales also ends dimension mode.
  p.UpdatePoints();
  p.PolyData->GetPoint(1, q);
  EXPECT_DOUBLE_EQ(q[0], 4);
  EXPECT_FALSE(p.DimensionMode);
}

// The rows are (-5, 3), (-1, 3) and (-2, 3): column 0 is negative throughout, which a maximum
// search starting from 0 would get wrong, and column 1 has no extent to divide by.
TEST(PolyData, DataRangeOfNegativeAndConstantColumns) {
  CPolyData p;
  p.SetData(matrix({-5, 3, -1, 3, -2, 3}), 2, 3, true);
  float range[2], scale = -1, offset = -1;
  p.GetDataRange(0, range, scale, offset);
  EXPECT_FLOAT_EQ(range[0], -5);
  EXPECT_FLOAT_EQ(range[1], -1);  // the true maximum of an all-negative column
  // The extent is -1 - -5 = 4, so the scale is 255 / 4 = 63.75 and the offset -5 * 63.75 =
  // -318.75. Value * scale - offset then maps the column onto 0 to 255.
  EXPECT_FLOAT_EQ(scale, 255.0f / 4);
  EXPECT_FLOAT_EQ(-5 * scale - offset, 0);
  EXPECT_FLOAT_EQ(-1 * scale - offset, 255);
  // Scale and offset still hold the values of column 0 here, so the zeros expected below must be
  // written by this call.
  p.GetDataRange(1, range, scale, offset);
  EXPECT_FLOAT_EQ(range[0], 3);
  EXPECT_FLOAT_EQ(range[1], 3);
  EXPECT_EQ(scale, 0);
  EXPECT_EQ(offset, 0);
  // a component outside the columns is not read
  range[0] = range[1] = 42;
  p.GetDataRange(2, range, scale, offset);
  EXPECT_EQ(range[0], 42);
  // dimension mode keeps the scale of an axis without extent
  p.XComponent = 0;
  p.YComponent = 1;
  p.ZComponent = 1;
  p.SetXYZDimension(2, 2, 2);
  ASSERT_EQ(p.UpdatePoints(), 1);
  // Column 0 has extent 4, so a size of 2 gives 2 / 4 = 0.5. Column 1 has extent 0 and keeps its
  // scale of 1; dividing by its extent would make the points non-finite.
  EXPECT_FLOAT_EQ(p.Scales[0], 0.5f);
  EXPECT_FLOAT_EQ(p.Scales[1], 1.0f);
  double q[3];
  p.PolyData->GetPoint(0, q);
  EXPECT_TRUE(std::isfinite(q[1]));
}

TEST(PolyData, RgbaBytesFromTheirOwnColumns) {
  CPolyData p;
  // columns: red values, a constant, wrapping values
  p.SetData(matrix({0, 7, 0, 10, 7, 10, 5, 7, 20}), 3, 3, true);
  p.LookupComponent = -1;
  // Only red has a column here. With no lookup column the scalars are the four-byte colours, and
  // each colour column is stretched over its own range.
  p.RedComponent = 0;
  ASSERT_EQ(p.UpdateColors(), 1);
  vtkUnsignedCharArray* c = p.Colors;
  ASSERT_EQ(p.PolyData->GetPointData()->GetScalars(), c);
  ASSERT_EQ(c->GetNumberOfComponents(), 4);
  ASSERT_EQ(c->GetNumberOfTuples(), 3);
  // Red runs from 0 to 10, so the factor is 25.5 and the value 5 gives 127.5, cut to 127. Unset
  // green and blue give 0, unset alpha gives the opaque 255.
  const unsigned char expected[3][4] = {{0, 0, 0, 255}, {255, 0, 0, 255}, {127, 0, 0, 255}};
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(c->GetValue(4 * r + k), expected[r][k]) << r << " " << k;
  // a constant column gives byte 0; components outside the columns are unset
  p.GreenComponent = 1;
  // The columns are 0 to 2, so 3 is the first index outside; blue then falls back to 0 and alpha,
  // at 99, to 255.
  p.BlueComponent = 3;
  p.AlphaComponent = 99;
  // The pointer c is read again after this call, so the test relies on the colours being refilled
  // in the same array.
  p.UpdateColors();
  EXPECT_EQ(c->GetValue(4 * 1 + 1), 0);
  EXPECT_EQ(c->GetValue(4 * 1 + 2), 0);
  EXPECT_EQ(c->GetValue(4 * 1 + 3), 255);
  // a lookup column gives the values unscaled
  p.LookupComponent = 2;
  p.UpdateColors();
  ASSERT_EQ(p.PolyData->GetPointData()->GetScalars(), p.Scalars);
  EXPECT_FLOAT_EQ(p.Scalars->GetValue(2), 20);
}

// UpdatePoints returns 1 when it could place the points and 0 when it could not. All three
// position components must name an existing column; the same column may serve more than one axis,
// as the case 2, 2, 2 shows.
TEST(PolyData, PositionComponentsOutsideTheColumnsCountAsUnset) {
  CPolyData p;
  EXPECT_EQ(p.UpdatePoints(), 0);  // no rows
  p.SetData(matrix({1, 2, 3, 4, 5, 6}), 3, 2, true);
  struct Case {
    int x, y, z, result;
  } cases[] = {{0, 1, 2, 1}, {0, 1, 3, 0}, {-1, 1, 2, 0}, {0, 7, 2, 0}, {2, 2, 2, 1}};
  for (const Case& c : cases) {
    p.XComponent = c.x;
    p.YComponent = c.y;
    p.ZComponent = c.z;
    EXPECT_EQ(p.UpdatePoints(), c.result) << c.x << c.y << c.z;
  }
  // a reset poly data gets its points back
  p.PolyData->Reset();
  p.XComponent = 0;
  p.YComponent = 1;
  p.ZComponent = 2;
  ASSERT_EQ(p.UpdatePoints(), 1);
  EXPECT_EQ(p.PolyData->GetNumberOfPoints(), 2);
  // no data, or no rows of it
  p.SetData(nullptr, 3, 5, false);
  // The row count of 5 is not kept without a matrix; otherwise later loops over the rows would
  // read through a null pointer.
  EXPECT_EQ(p.Rows, 0);
  EXPECT_EQ(p.UpdatePoints(), 0);
}

TEST(Surf, MeshesAndCellsOverThePoints) {
  CPolyData p;
  std::vector<float> grid;
  // Point i lies at x = i % 2, y = i / 2, which gives three rows of two points, numbered row by
  // row.
  for (int i = 0; i < 6; ++i) grid.insert(grid.end(), {float(i % 2), float(i / 2), 0});
  p.SetData(matrix(grid), 3, 6, true);
  p.UpdatePoints();
  CSurf s;
  s.AddMesh(3, 2, 0);  // no poly data: nothing
  s.SetPolyData(&p);
  s.AddMesh(3, 2, 0);
  // A mesh of 3 by 2 points has (3 - 1) * (2 - 1) = 2 cells. The earlier call without poly data
  // must not have added any.
  ASSERT_EQ(p.PolyData->GetNumberOfCells(), 2);
  // Each cell walks around its square, so the last two ids come in reverse order: 0, 1, 3, 2 and
  // not 0, 1, 2, 3, which would cross over itself.
  const std::vector<int> cells[2] = {{0, 1, 3, 2}, {2, 3, 5, 4}};
  for (int c = 0; c < 2; ++c) {
    int n = -1;
    // The array returned belongs to the caller, who frees it with delete[] below; n receives its
    // length.
    int* ids = p.GetCellPointIds(c, n);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(std::vector<int>(ids, ids + n), cells[c]);
    // VTK cell type 7 is a polygon; type 5, used for the cells added below, is a triangle.
    EXPECT_EQ(p.PolyData->GetCellType(c), 7);
    delete[] ids;
  }
  // point ids that are not points, and points that are not finite, keep a cell out
  int outside[3] = {0, 1, 6};
  p.AddCell(5, 3, outside);
  int negative[3] = {-1, 1, 2};
  p.AddCell(5, 3, negative);
  // With three columns, entry 3 * 4 is the x of point 4. UpdatePoints has to carry the NaN into
  // the points before a cell that uses point 4 can be refused.
  p.Data[3 * 4] = NAN;
  p.UpdatePoints();
  int infinite[3] = {3, 4, 5};
  p.AddCell(5, 3, infinite);
  // All three triangles were refused: ids run from 0 to 5, so 6 and -1 name no point, and the
  // third one uses the NaN point. The mesh cells added before stay, even the one that touches
  // point 4.
  EXPECT_EQ(p.PolyData->GetNumberOfCells(), 2);
  int fine[3] = {0, 1, 2};
  p.AddCell(5, 3, fine);
  EXPECT_EQ(p.PolyData->GetNumberOfCells(), 3);
  // cells outside the data give none
  for (int c : {-1, 3, 1000}) {
    int n = -1;
    EXPECT_EQ(p.GetCellPointIds(c, n), nullptr) << c;
    EXPECT_EQ(n, 0);
  }
}

// The cells that each point's glyph got from the glyph filter.
std::vector<int> glyphCells(CGlyphs& g) {
  // The counts are filled while the filter runs, so it has to be up to date before they are read.
  g.GlyphFilter->Update();
  std::vector<int> cells;
  // CellCounts holds running totals, so a point's own number is its total less that of the point
  // before; the first point has nothing to subtract.
  for (int i = 0; i < g.PointCount; ++i) cells.push_back(g.CellCounts[i] - (i ? g.CellCounts[i - 1] : 0));
  return cells;
}

TEST(Glyphs, KindOfEachPointSelectsItsSolid) {
  vtkNew<vtkSphereSource> sphere;  // the glyphs' sphere, radius 0.8, 8 x 8
  sphere->SetThetaResolution(8);
  sphere->SetPhiResolution(8);
  sphere->Update();
  // The number is taken from VTK's own sphere of the same resolution, so the test need not know
  // how the poles are divided.
  const int sphereCells = static_cast<int>(sphere->GetOutput()->GetNumberOfCells());
  // The cube has 6 faces, the cylinder 8 sides and 2 caps, the cone 8 sides and a base. The counts
  // all differ, so a count tells which solid a point received.
  const int cube = 6, cylinder = 8 + 2, cone = 8 + 1;
  CPolyData p;
  // x, y, z, kind
  p.SetData(matrix({0, 0, 0, 5, 2, 0, 0, -1, 4, 0, 0, -3, 6, 0, 0, 7, 8, 0, 0, 2, 10, 0, 0, 4.9f}), 4, 6, true);
  p.UpdatePoints();
  CGlyphs g;
  g.SetPolyData(&p);
  g.SetGlyphComp(3);
  // The kinds 5, -1, -3, 7, 2 and 4.9 are cut to whole numbers and taken modulo 4, negative ones
  // giving the cube: 5 becomes 1, the sphere; 7 becomes 3, the cone; 4.9 becomes 4 and then 0, the
  // cube.
  EXPECT_EQ(glyphCells(g), (std::vector<int>{sphereCells, cube, cube, cone, cylinder, cube}));
  // the cumulative table gives the point of a cell
  EXPECT_EQ(g.PointOfCell(sphereCells - 1), 0);
  // Cells are numbered from 0, so the total of point 0 is already the first cell of point 1.
  EXPECT_EQ(g.PointOfCell(sphereCells), 1);
  EXPECT_EQ(g.PointOfCell(-1), -1);
  EXPECT_EQ(g.PointOfCell(100000), -1);
  // one kind for all; -1 disables the glyphs
  g.SetGlyph(2);
  // A fixed kind takes the place of the kind column, so the six points now share one solid.
  EXPECT_EQ(glyphCells(g), std::vector<int>(6, cylinder));
  EXPECT_EQ(g.Actor->GetMapper(), g.Mapper);
  g.SetGlyph(-1);
  EXPECT_EQ(g.Actor->GetMapper(), nullptr);
  // Disabling takes away both the mapper and the filter's input. The next SetGlyph with a valid
  // kind has to connect them again, which the cone counts below confirm.
  EXPECT_EQ(g.GlyphFilter->GetNumberOfInputConnections(0), 0);
  g.SetGlyph(3);
  EXPECT_EQ(glyphCells(g), std::vector<int>(6, cone));
  // a glyph component outside the columns counts as unset
  g.SetGlyphComp(4);
  EXPECT_EQ(glyphCells(g), std::vector<int>(6, cone));
}

TEST(Glyphs, CellCountsOfThreePointsGiveThePickedPoint) {
  CGlyphs g;
  g.PointCount = 3;
  // The table is set by hand, so no pipeline runs. Totals 6, 18 and 24 mean that point 0 has cells
  // 0 to 5, point 1 cells 6 to 17 and point 2 cells 18 to 23; 24 is the first cell that belongs to
  // no point.
  g.CellCounts = new int[3]{6, 18, 24};
  struct Case {
    int cell, point;
  } cases[] = {{0, 0}, {5, 0}, {6, 1}, {17, 1}, {18, 2}, {23, 2}, {24, -1}, {-1, -1}};
  for (const Case& c : cases) EXPECT_EQ(g.PointOfCell(c.cell), c.point) << c.cell;
}

TEST(Glyphs, TransformsFollowRotationScaleAndPosition) {
  CPolyData p;
  // x, y, z, scale, rotation about z
  p.SetData(matrix({1, 2, 3, 2, 90}), 5, 1, true);
  p.UpdatePoints();
  CGlyphs g;
  g.SetPolyData(&p);
  g.SetGlyph(0);  // the unit cube
  g.ScaleComponent = 3;
  g.RotZComponent = 4;
  // The common scale multiplies the one in the column: 1.5 * 2 = 3 is the edge of the cube, so it
  // reaches 1.5 to each side of its centre. The turn by 90 degrees maps the cube onto itself and
  // leaves these bounds as they are.
  g.SetScale(1.5f);
  g.GlyphFilter->Update();
  double b[6];
  g.GlyphFilter->GetOutput()->GetBounds(b);
  // a cube of edge 3 around (1, 2, 3)
  const double e[6] = {-0.5, 2.5, 0.5, 3.5, 1.5, 4.5};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(b[i], e[i], 1e-5) << i;
  // rotation components outside the columns and non-finite kinds do no harm
  g.RotXComponent = 17;
  g.GlyphComponent = 99;
  p.Data[3] = INFINITY;
  // The components and the matrix are changed by plain assignment, which VTK cannot notice.
  // Modified marks the glyphs as changed so that the next Update runs the filter again.
  g.Modified();
  g.GlyphFilter->Update();
  EXPECT_GT(g.GlyphFilter->GetOutput()->GetNumberOfCells(), 0);
}

TEST(Axes, LabelsShowDataValuesAndFixedBoundsReleaseTheScene) {
  CPolyData p;
  p.SetData(matrix({0, 0, 0, 5, 1, 1}), 3, 2, true);
  p.SetXYZScale(2, 1, 1);
  p.UpdatePoints();
  COSRender e(10, 10);
  CAxes a;
  a.SetRender(&e);
  EXPECT_EQ(e.BoundsAxes, &a);
  // The cube axes need the camera of the renderer they are drawn in to choose the edges they
  // label.
  EXPECT_EQ(a.CubeAxes->GetCamera(), e.Renderer->GetActiveCamera());
  a.SetPolyData(&p);
  // The poly data points back at its axes; that link is how a later UpdatePoints reaches them.
  EXPECT_EQ(p.Axes, &a);
  double r[6], b[6];
  a.CubeAxes->GetRanges(r);
  a.CubeAxes->GetBounds(b);
  // The bounds are in scene units, 5 * 2 = 10 after scaling, while the ranges keep the data value
  // 5 that the labels show.
  EXPECT_DOUBLE_EQ(b[1], 10);
  EXPECT_DOUBLE_EQ(r[0], 0);
  EXPECT_DOUBLE_EQ(r[1], 5);
  EXPECT_TRUE(a.CubeAxes->GetUseRanges());
  // the points move: the axes follow
  p.Data[3] = 8;
  p.UpdatePoints();
  a.CubeAxes->GetRanges(r);
  // Nothing was called on the axes: entry 3 is the x of the second row, and UpdatePoints alone
  // passed the new maximum on.
  EXPECT_DOUBLE_EQ(r[1], 8);
  float fixed[6] = {-3, 3, -2, 2, -1, 1};
  // Fixed bounds take the axes out of the engine's hands, so BoundsAxes is cleared. The data
  // ranges are switched off too, and the labels then show the bounds themselves.
  a.SetBounds(fixed);
  EXPECT_EQ(e.BoundsAxes, nullptr);
  EXPECT_FALSE(a.CubeAxes->GetUseRanges());
  a.CubeAxes->GetBounds(b);
  EXPECT_DOUBLE_EQ(b[0], -3);
  a.SetPolyData(nullptr);
  // Detaching must clear the back link, or the next UpdatePoints would still write to these axes.
  EXPECT_EQ(p.Axes, nullptr);
  a.SetRender(nullptr);
  EXPECT_EQ(a.Render, nullptr);
}

// Writes a w x h BMP of one colour with GraphicsMagick, 24 bits a pixel
// unless another type is asked for.
void writeBmp(const std::string& path, const char* colour, int w = 2, int h = 2, const char* type = "TrueColor") {
  // Starting from -1 makes the check below fail if no exit status is ever stored.
  int status = -1;
  // The BMP3: prefix fixes the output format whatever the file is called, which names such as
  // x.bmp.old need.
  vtkt::runCapture({ZEL_GM, "convert", "-size", std::to_string(w) + "x" + std::to_string(h),
                    std::string("xc:") + colour, "-type", type, "BMP3:" + path},
                   &status);
  // A failed ASSERT leaves only this helper; the calling test records the failure and goes on.
  ASSERT_EQ(status, 0) << path;
}

// The texture directories made, removed when the tests end.
class TextureDirs : public ::testing::Environment {
 public:
  // GoogleTest calls this once after all tests have run, so a directory stays usable for the whole
  // run.
  void TearDown() override {
    for (const std::string& d : dirs) std::filesystem::remove_all(d);
  }
  std::vector<std::string> dirs;
};
// GoogleTest takes ownership of a registered environment and deletes it, so this pointer must not
// be deleted. It is kept only so that textureDir can add to the list.
auto* gTextureDirs = static_cast<TextureDirs*>(::testing::AddGlobalTestEnvironment(new TextureDirs));

// A name with .bmp anywhere in it gets a real red image, any other name a line of text. The path
// returned has no trailing slash; callers add one.
std::string textureDir(const std::vector<std::string>& names) {
  std::string dir = vtkt::tempPath("tex");
  mkdir(dir.c_str(), 0755);
  // The directory is listed before any file is written, so it is cleaned up even if a write fails.
  gTextureDirs->dirs.push_back(dir);
  for (const std::string& n : names) {
    if (n.find(".bmp") != std::string::npos)
      writeBmp(dir + "/" + n, "red");
    else
      std::ofstream(dir + "/" + n) << "not an image\n";
  }
  return dir;
}

TEST(TextureTable, BmpFilesOfTheDirectoryInSortedOrder) {
  std::string dir = textureDir({"b.bmp", "a.bmp", "notes.txt", "x.bmp.old"});
  // The constructor prints the files it found; capturing this keeps the test output clear and lets
  // the text be checked.
  testing::internal::CaptureStdout();
  LUTTexture t(dir + "/");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("Using following image-files:\n"), 0u) << out;
  // The file x.bmp.old counts, since .bmp only has to occur in the name, while notes.txt does not.
  ASSERT_EQ(t.Count, 3);
  EXPECT_EQ(t.FileNames, (std::vector<std::string>{dir + "/a.bmp", dir + "/b.bmp", dir + "/x.bmp.old"}));
  EXPECT_EQ(t.Minimum, 0);
  EXPECT_EQ(t.Maximum, 1);
  EXPECT_EQ(t.GetTexture(0.5), nullptr);  // no thresholds before Build
  EXPECT_EQ(t.GetTextureAt(3), nullptr);
  EXPECT_EQ(t.GetTextureAt(-1), nullptr);
  EXPECT_NE(t.GetTextureAt(2), nullptr);
  // the texture reads its file
  vtkTexture* tex = t.GetTextureAt(0);
  // The reader loads the image only when the pipeline runs, so the size is known only after this
  // update.
  tex->GetInputAlgorithm()->Update();
  int dims[3];
  vtkImageData::SafeDownCast(tex->GetInputDataObject(0, 0))->GetDimensions(dims);
  EXPECT_EQ(dims[0], 2);
  // an image the reader cannot read gets a white texture instead of failing
  testing::internal::CaptureStdout();
  std::string odd = textureDir({});
  // The image is black, so the byte 255 found below cannot come from the file and must be that of
  // the white texture.
  writeBmp(odd + "/bilevel.bmp", "black", 8, 8, "Bilevel");
  std::ofstream(odd + "/text.bmp") << "BM but no image\n";
  LUTTexture o(odd + "/");
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(o.Count, 2);
  for (int i = 0; i < 2; ++i) {
    vtkTexture* w = o.GetTextureAt(i);
    // A texture may be fed by a reader or directly by an image; only the first kind has an
    // algorithm to update.
    if (vtkAlgorithm* in = w->GetInputAlgorithm()) in->Update();
    auto* img = vtkImageData::SafeDownCast(w->GetInputDataObject(0, 0));
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(*static_cast<unsigned char*>(img->GetScalarPointer()), 255);
  }
  // the directory is a plain prefix
  testing::internal::CaptureStdout();
  t.SetTexturePath(dir);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(t.FileNames[0], dir + "a.bmp");
  // an unreadable directory keeps the table
  testing::internal::CaptureStderr();
  t.SetTexturePath(dir + "/none/");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Could not open directory '" + dir + "/none/'.\nUsing standartpath\n");
  EXPECT_EQ(t.Count, 3);
}

TEST(TextureTable, ThresholdsSelectTexturesByValue) {
  std::string dir = textureDir({"0.bmp", "1.bmp", "2.bmp", "3.bmp"});
  testing::internal::CaptureStdout();
  LUTTexture t(dir + "/");
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(t.Count, 4);
  t.Build();
  // Four textures share the range 0 to 1, so texture k ends at (k + 1) / 4. A threshold belongs to
  // its own texture: 0.25 still gives texture 0 and 0.3 texture 1. Values beyond either end take
  // the nearest texture, and NaN takes the last.
  const double thresholds[4] = {0.25, 0.5, 0.75, 1.0};
  for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(t.Thresholds[k], thresholds[k]);
  struct Case {
    double value;
    int texture;
  } cases[] = {{-3, 0}, {0.25, 0}, {0.3, 1}, {1.0, 3}, {7, 3}, {NAN, 3}};
  for (const Case& c : cases) EXPECT_EQ(t.GetTexture(c.value), t.GetTextureAt(c.texture)) << c.value;
  t.SetTableRange(10, 18);
  EXPECT_EQ(t.GetTexture(11), t.GetTextureAt(3));  // the old thresholds until Build
  t.Build();
  // The range 10 to 18 in four steps of 2 gives the thresholds 12, 14, 16 and 18, so 11 falls to
  // texture 0 and 12.5 to texture 1. Against the old thresholds 11 lay beyond the end.
  EXPECT_EQ(t.GetTexture(11), t.GetTextureAt(0));
  EXPECT_EQ(t.GetTexture(12.5), t.GetTextureAt(1));
}

TEST(TextureTable, UnreadableDirectoryFallsBackToTheStandardPath) {
  testing::internal::CaptureStderr();
  // Both the given directory and ./Textures/ must be absent from the working directory of the
  // test, because each failure has its own message.
  LUTTexture t("no_such_textures/");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Unable to open directory 'no_such_textures/'!\nTrying StandartPath...\n"), std::string::npos);
  EXPECT_NE(err.find("Unable to open directory './Textures/'!\nPlease use SetTexturePath() to enable texturemapping\n"),
            std::string::npos);
  EXPECT_EQ(t.Count, 0);
  // Building a table without textures must leave it usable, with null for every lookup below.
  t.Build();
  EXPECT_EQ(t.GetTexture(0.5), nullptr);
  EXPECT_EQ(t.GetTextureAt(0), nullptr);
}

TEST(SourceTable, IndicesWrapAndValuesStepThroughTheRange) {
  LUTSourceMapper m;
  ASSERT_EQ(m.Count, 4);
  // Too large an index wraps, 6 % 4 = 2, while a negative one gives the first entry instead of
  // wrapping backwards.
  EXPECT_EQ(m.GetSourceMapperAt(6), m.Mappers[2]);
  EXPECT_EQ(m.GetSourceMapperAt(-1), m.Mappers[0]);
  EXPECT_EQ(m.GetSourceMapper(0.5), nullptr);  // before Build
  m.Build();
  // With four sources over 0 to 1 the value 0.3 lies between 0.25 and 0.5, which is entry 1; 9
  // lies beyond the range and gives the last entry.
  EXPECT_EQ(m.GetSourceMapper(0.3), m.Mappers[1]);
  EXPECT_EQ(m.GetSourceMapper(9), m.Mappers[3]);
  // the built-in solids: 6 cube faces; the cylinder and cone lie along z
  EXPECT_EQ(m.Sources[0]->GetNumberOfCells(), 6);
  double b[6];
  m.Sources[2]->GetBounds(b);
  EXPECT_NEAR(b[5] - b[4], 0.8, 1e-6);
  m.Sources[3]->GetBounds(b);
  EXPECT_NEAR(b[4], -0.25, 1e-6);
  EXPECT_NEAR(b[5], 0.75, 1e-6);
  for (vtkPolyData* s : m.Sources) EXPECT_NE(s->GetPointData()->GetTCoords(), nullptr);
  // an added data set gets texture coordinates
  vtkNew<vtkSphereSource> sphere;
  sphere->Update();
  m.AddSource(sphere->GetOutput());
  ASSERT_EQ(m.Count, 5);
  // The mapper's input comes through a pipeline, so it must be updated before its cells and
  // texture coordinates can be read.
  m.Mappers[4]->Update();
  EXPECT_EQ(m.Mappers[4]->GetInput()->GetNumberOfCells(), sphere->GetOutput()->GetNumberOfCells());
  EXPECT_NE(m.Mappers[4]->GetInput()->GetPointData()->GetTCoords(), nullptr);
  // The wrap follows the new count: 9 % 5 = 4 is the added source, where four entries would have
  // given 9 % 4 = 1.
  EXPECT_EQ(m.GetSourceMapperAt(9), m.Mappers[4]);
}

TEST(KeywordsActor, CutsAfterTheLinesToShow) {
  vtkNew<vtkKeywordsActor> k;
  k->NumKeywords = 2;
  k->SetKeywords("red\ngreen\nblue");
  // Each line shown is preceded by a newline, so the text begins with one; the third keyword is
  // cut off.
  EXPECT_STREQ(k->GetKeywords(), "\nred\ngreen");
  struct Case {
    int n;
    const char* shown;
  } cases[] = {{0, ""}, {10, "\nred\ngreen\nblue"}, {1, "\nred"}, {-4, ""}, {3, "\nred\ngreen\nblue"}};
  for (const Case& c : cases) {
    // The full text is kept beside the shown one, so lines cut by a small number come back when a
    // larger one follows. Negative numbers show nothing, and too large ones show every line.
    k->SetNumKeywords(c.n);
    EXPECT_STREQ(k->GetKeywords(), c.shown) << c.n;
  }
  // SetNumKeywords changes only what is shown; the field NumKeywords keeps its value and decides
  // again at the next SetKeywords.
  EXPECT_EQ(k->NumKeywords, 2);
  // SetKeywords cuts after NumKeywords lines again
  k->NumKeywords = 1;
  k->SetNumKeywords(3);
  k->SetKeywords("a\nb\nc\nd");
  EXPECT_STREQ(k->GetKeywords(), "\na");
  // a trailing newline counts an empty last line
  k->SetKeywords("a\n");
  k->SetNumKeywords(10);
  EXPECT_STREQ(k->GetKeywords(), "\na\n");
  // its own text again
  k->SetKeywords(k->GetKeywords());
  // The argument is the actor's own buffer, so it must be read before it is released. That text
  // starts with a newline, which makes its first line empty, and with NumKeywords at 1 only this
  // empty line is shown.
  EXPECT_STREQ(k->GetKeywords(), "\n");
  // null: no keywords, and SetNumKeywords does nothing
  k->SetKeywords(nullptr);
  EXPECT_EQ(k->GetKeywords(), nullptr);
  k->SetNumKeywords(2);
  EXPECT_EQ(k->GetKeywords(), nullptr);
  std::ostringstream os;
  // Printing has to cope with the null text left by the calls above.
  k->PrintSelf(os, vtkIndent());
  EXPECT_NE(os.str().find("Keywords: (none)\n"), std::string::npos);
  EXPECT_NE(os.str().find("Caption Text Property:\n"), std::string::npos);
}

TEST(KeywordsActor, DefaultStyleAttachmentAndCopy) {
  vtkNew<vtkKeywordsActor> k;
  EXPECT_STREQ(k->GetClassName(), "vtkKeywordsActor");
  EXPECT_TRUE(k->IsA("vtkActor2D"));
  vtkTextProperty* p = k->GetTextProperty();
  EXPECT_FALSE(p->GetBold());
  EXPECT_TRUE(p->GetItalic());
  EXPECT_EQ(p->GetFontFamily(), VTK_ARIAL);
  EXPECT_EQ(p->GetJustification(), VTK_TEXT_LEFT);
  EXPECT_EQ(p->GetVerticalJustification(), VTK_TEXT_BOTTOM);
  // The text is placed relative to the attachment point, so moving that point moves the keywords
  // along.
  EXPECT_EQ(k->GetPositionCoordinate()->GetReferenceCoordinate(), k->GetAttachmentPointCoordinate());
  k->SetAttachmentPoint(1, 2, 3);
  EXPECT_DOUBLE_EQ(k->GetAttachmentPoint()[2], 3);
  k->NumKeywords = 5;
  k->SetKeywords("x\ny");
  vtkNew<vtkKeywordsActor> copy;
  copy->NumKeywords = 5;
  copy->ShallowCopy(k);
  EXPECT_STREQ(copy->GetKeywords(), "\nx\ny");
  EXPECT_DOUBLE_EQ(copy->GetAttachmentPoint()[1], 2);
  // A shallow copy shares the text property, so a change of style made through one actor shows in
  // both.
  EXPECT_EQ(copy->GetTextProperty(), p);
}

TEST(ProgrammableActors, TwoColumnsLieInThePlaneZ0) {
  float data[] = {1, 2, 3, 4, 5, 6};
  CProgrammableActors a;
  a.SetData(data, 2, 3);
  EXPECT_EQ(a.XComponent, 0);
  // With only two columns the components default to 0 and 1, and z stays unset at -1, which places
  // the actors at z = 0.
  EXPECT_EQ(a.YComponent, 1);
  EXPECT_EQ(a.ZComponent, -1);
  // SetData only stores the matrix; the actors, one for each row, are made here.
  a.InitActorsFromData();
  ASSERT_EQ(a.Actors.size(), 3u);
  double* pos = a.Actors[2]->GetPosition();
  EXPECT_DOUBLE_EQ(pos[0], 5);
  EXPECT_DOUBLE_EQ(pos[1], 6);
  EXPECT_DOUBLE_EQ(pos[2], 0);
  // the components once set stay; GetData copies the matrix
  a.SetData(data, 3, 2);
  // The matrix now has a third column, yet z stays unset, because defaults are chosen only while
  // no components are set.
  EXPECT_EQ(a.ZComponent, -1);
  float out[6] = {};
  a.GetData(out);
  EXPECT_EQ(out[5], 6);
  // position components outside the columns give 0
  a.SetzPosComponent(9);
  a.InitActorsFromData();
  EXPECT_DOUBLE_EQ(a.Actors[1]->GetPosition()[2], 0);
}

TEST(ProgrammableActors, AttributesFromColumnsAndConstants) {
  // columns: saturation, scale, glyph, colour value
  float data[] = {0.5f, -2, 5.7f, 0, 1, 3, -2, 1};
  CProgrammableActors a;
  a.SetData(data, 4, 2);
  float red[3] = {1, 0, 0};
  a.SetFixColor(red);
  a.SetSaturationComponent(0);
  a.SetScaleComponent(1);
  // The fixed scale multiplies the absolute value of the scale column: |-2| * 0.5 = 1 for the
  // first actor and 3 * 0.5 = 1.5 for the second.
  a.SetFixScale(0.5f);
  a.SetGlyphComponent(2);
  a.SetFixAmbient(0.25f);
  a.SetFixOpacity(0.5f);
  a.InitActorsFromData();
  ASSERT_EQ(a.Actors.size(), 2u);
  double c[3];
  a.Actors[0]->GetProperty()->GetColor(c);
  EXPECT_DOUBLE_EQ(c[1], 0);  // not whitened before UpdateAttributes
  // Making the actors does not apply saturation; this call does. At saturation 0.5 each channel
  // moves halfway to white, so red (1, 0, 0) becomes (1, 0.5, 0.5).
  a.UpdateAttributes();
  a.Actors[0]->GetProperty()->GetColor(c);
  EXPECT_NEAR(c[0], 1, 1e-6);
  EXPECT_NEAR(c[1], 0.5, 1e-6);
  EXPECT_NEAR(c[2], 0.5, 1e-6);
  a.Actors[1]->GetProperty()->GetColor(c);  // saturation 1 keeps the colour
  EXPECT_NEAR(c[1], 0, 1e-6);
  EXPECT_DOUBLE_EQ(a.Actors[0]->GetScale()[0], 1.0);
  EXPECT_DOUBLE_EQ(a.Actors[1]->GetScale()[0], 1.5);
  EXPECT_EQ(a.Actors[0]->GetMapper(), a.GlyphTable->GetSourceMapperAt(1));  // 5.7: 5 % 4, the sphere
  EXPECT_EQ(a.Actors[1]->GetMapper(), a.GlyphTable->GetSourceMapperAt(0));  // -2: the cube
  EXPECT_DOUBLE_EQ(a.Actors[0]->GetProperty()->GetAmbient(), 0.25);
  EXPECT_DOUBLE_EQ(a.Actors[0]->GetProperty()->GetOpacity(), 0.5);
  EXPECT_EQ(a.Actors[0]->GetTexture(), nullptr);
  // colour through the lookup table over the column's range
  a.SetColorComponent(3);
  a.SetSaturationComponent(-1);
  a.UpdateAttributes();
  double lo[3], hi[3];
  a.Actors[0]->GetProperty()->GetColor(lo);
  a.Actors[1]->GetProperty()->GetColor(hi);
  double e[3];
  // The colour column holds 0 and 1, which are also the ends of its range, so the two actors must
  // get the first and last colours of the table.
  a.LookupTable->GetColor(0, e);
  EXPECT_NEAR(lo[2], e[2], 1e-6);
  a.LookupTable->GetColor(1, e);
  EXPECT_NEAR(hi[0], e[0], 1e-6);
  // The two ends must differ clearly, or the comparisons above would also hold for a table of a
  // single colour.
  EXPECT_GT(std::fabs(lo[0] - hi[0]) + std::fabs(lo[2] - hi[2]), 0.5);
  EXPECT_NEAR(a.FixColor[0], hi[0], 1e-6);  // the colour of the last row
  // components outside the columns count as unset
  a.SetGlyphComponent(4);
  a.SetScaleComponent(40);
  a.SetColorComponent(7);
  // Each attribute falls back by itself: the glyph to the cube and the scale to the fixed 0.5
  // alone.
  a.UpdateAttributes();
  EXPECT_EQ(a.Actors[0]->GetMapper(), a.GlyphTable->GetSourceMapperAt(0));
  EXPECT_DOUBLE_EQ(a.Actors[0]->GetScale()[0], 0.5);
}

TEST(ProgrammableActors, RangesFixedOrFromTheData) {
  float data[] = {3, -1, 7, 2, 5, 0};
  CProgrammableActors a;
  // The 9s show that GetRange writes zeros when there is no data and does not leave the array as
  // it was.
  float r[2] = {9, 9};
  a.GetRange(r, 0);  // no data
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 0);
  a.SetData(data, 2, 3);
  a.GetRange(r, 0);
  EXPECT_EQ(r[0], 3);
  EXPECT_EQ(r[1], 7);
  // A range set by hand replaces the one found in the data, 3 to 7 for this column, until it is
  // released.
  a.SetRange(-10, 10, 0);
  a.GetRange(r, 0);
  EXPECT_EQ(r[0], -10);
  a.SetColorComponent(0);  // a fixed range stays fixed
  EXPECT_DOUBLE_EQ(a.LookupTable->GetRange()[0], -10);
  // Equal limits of 0 and 0 release the fixed range, and the next GetRange searches the column
  // again.
  a.SetRange(0, 0, 0);
  a.GetRange(r, 0);
  EXPECT_EQ(r[0], 3);
  // components outside the columns
  for (int c : {2, -1, 1000}) {
    a.SetRange(1, 2, c);
    r[0] = r[1] = 9;
    a.GetRange(r, c);
    EXPECT_EQ(r[0], 0) << c;
    EXPECT_EQ(r[1], 0) << c;
  }
  a.SetData(data, 2, 0);  // no rows
  // Column 1 exists, but without rows there is no first value to start the search from, so the
  // range is 0 to 0.
  a.GetRange(r, 1);
  EXPECT_EQ(r[1], 0);
}

TEST(ProgrammableActors, PickReportsTheRowOfTheActor) {
  float data[] = {0, 0, 0, 1, 1, 1};
  CProgrammableActors a;
  a.SetData(data, 3, 2);
  a.InitActorsFromData();
  std::vector<int> rows;
  a.SetUserPickedMethod([](void* s) { static_cast<std::vector<int>*>(s)->push_back(-100); }, &rows, nullptr);
  vtkNew<vtkCallbackCommand> record;
  record->SetClientData(&rows);
  struct Ctx {
    CProgrammableActors* set;
    std::vector<int>* rows;
  } ctx{&a, &rows};
  record->SetClientData(&ctx);
  // The observer reads PickedRow while the event is being handled, so Picked has to store the row
  // before it raises the event.
  record->SetCallback([](vtkObject*, unsigned long, void* cd, void*) {
    auto* c = static_cast<Ctx*>(cd);
    c->rows->push_back(c->set->PickedRow);
  });
  // The set announces its picks as VOK_PICK_EVENT on its lookup table, so that is the object to
  // observe.
  a.LookupTable->AddObserver(VOK_PICK_EVENT, record, 0.5f);
  vtkNew<vtkActor> foreign;
  a.Picked(a.Actors[1]);
  // A null actor and one that is not in the set both count as picks of row -1, and the user's
  // method is still called.
  a.Picked(nullptr);
  a.Picked(foreign);
  a.Picked(a.Actors[0]);
  // each pick: the row, then the user's method
  EXPECT_EQ(rows, (std::vector<int>{1, -100, -1, -100, -1, -100, 0, -100}));
  a.SetUserPickedMethod(nullptr, nullptr, nullptr);
  rows.clear();
  a.Picked(a.Actors[0]);
  // Without a user's method the event is still sent, so observers learn of each pick either way.
  EXPECT_EQ(rows, (std::vector<int>{0}));
  invokePickEventForProgActors(&a);  // no picker of its own: nothing
  invokePickEventForProgActors(nullptr);
  EXPECT_EQ(rows.size(), 1u);
}

TEST(ProgrammableActors, EngineLearnsOfThePicksWhilePickable) {
  float data[] = {0, 0, 0};
  COSRender e(10, 10);
  {
    // The inner scope destroys the set while the engine is still alive, so the destructor has to
    // take the set out of EndPick, or the engine would keep a dangling pointer.
    CProgrammableActors a;
    a.SetData(data, 3, 1);
    a.InitActorsFromData();
    a.SetRender(&e);
    EXPECT_EQ(e.EndPick.actors, &a);
    EXPECT_EQ(e.AddQueue.size(), 1u);
    a.SetPickable(0);
    // Only a pickable set is registered with the engine; switching it back on registers it again.
    EXPECT_EQ(e.EndPick.actors, nullptr);
    a.SetPickable(1);
    EXPECT_EQ(a.Actors[0]->GetPickable(), 1);
    EXPECT_EQ(e.EndPick.actors, &a);
  }
  // a set that goes is no longer told of picks
  EXPECT_EQ(e.EndPick.actors, nullptr);
}

TEST(Text, ModeAndDefaultsOfNewTexts) {
  CText t;
  char hello[] = "hello";
  // Coordinates that are not finite are refused with -1 and use up no number, so the first good
  // text below is still number 1.
  EXPECT_EQ(t.AddText(NAN, 0, 0, hello), -1);
  EXPECT_EQ(t.AddText2D(0, INFINITY, hello), -1);
  EXPECT_EQ(t.AddKeywords(0, 0, -INFINITY, hello), -1);
  EXPECT_EQ(t.AddText(0, 0, 0, hello), 1);
  // In the default mode a text is a follower, which keeps turning towards the camera; with the
  // mode set further down it is a plain actor.
  EXPECT_TRUE(t.Texts[0]->Actor->IsA("vtkFollower"));
  EXPECT_DOUBLE_EQ(t.Texts[0]->Actor->GetScale()[0], 0.2f);
  EXPECT_FALSE(t.Texts[0]->Actor->GetPickable());
  // without an engine a 2-D text stays where it is put
  EXPECT_EQ(t.AddText2D(5, 10, hello), 1);
  EXPECT_DOUBLE_EQ(t.Texts2D[0]->GetPosition()[1], 10);
  t.Mode = TEXT_MODE_ARIAL | TEXT_MODE_BOLD;
  t.DefaultScale = 14.7f;
  t.DefaultColor[0] = 0;
  t.KeywordLines = 2;
  // Numbers returned to callers start at 1 while the vectors start at 0, so text 2 is Texts[1].
  EXPECT_EQ(t.AddText(1, 2, 3, hello), 2);
  EXPECT_FALSE(t.Texts[1]->Actor->IsA("vtkFollower"));
  EXPECT_EQ(t.AddText2D(0, 0, hello), 2);
  char kw[] = "a\nb\nc";
  EXPECT_EQ(t.AddKeywords(1, 2, 3, kw), 1);
  for (vtkTextProperty* p : {t.Texts2D[1]->GetTextProperty(), t.KeywordTexts[0]->GetTextProperty()}) {
    EXPECT_TRUE(p->GetBold());
    EXPECT_EQ(p->GetFontFamily(), VTK_ARIAL);
    // VTK font sizes are whole numbers, so the default scale of 14.7 is cut to 14.
    EXPECT_EQ(p->GetFontSize(), 14);
    EXPECT_TRUE(p->GetShadow());
    EXPECT_DOUBLE_EQ(p->GetColor()[0], 0);
  }
  // Mode and defaults apply only to texts added afterwards; the earlier one keeps its style.
  EXPECT_FALSE(t.Texts2D[0]->GetTextProperty()->GetBold());
  EXPECT_STREQ(t.KeywordTexts[0]->GetKeywords(), "\na\nb");
  EXPECT_FALSE(t.KeywordTexts[0]->GetPickable());
  // the last of the bits 4, 2, 8 wins
  t.Mode = TEXT_MODE_TIMES | TEXT_MODE_COURIER;
  t.AddText2D(0, 0, hello);
  EXPECT_EQ(t.Texts2D[2]->GetTextProperty()->GetFontFamily(), VTK_COURIER);
  t.Mode = TEXT_MODE_TIMES;
  t.AddText2D(0, 0, hello);
  EXPECT_EQ(t.Texts2D[3]->GetTextProperty()->GetFontFamily(), VTK_TIMES);
}

TEST(Text, SettersAddressTextsByNumber) {
  CText t;
  char a[] = "a", b[] = "b";
  t.AddText(0, 0, 0, a);
  t.AddText(0, 0, 0, a);
  t.SetPos(2, 4, 5, 6);
  t.SetScale(1, 3);
  t.SetColor(2, 0, 1, 0);
  t.SetString(2, b);
  // The valid numbers are 1 and 2, so these lie just outside at both ends. There are no 2-D texts
  // or keywords yet, so for their setters every number is out of range, and none of the calls may
  // change or touch anything.
  for (int bad : {0, 3, -1}) {
    t.SetPos(bad, 9, 9, 9);
    t.SetString(bad, b);
    t.SetString2D(bad, b);
    t.SetStringKeywords(bad, b);
    t.SetNumKeywords(bad, 2);
    t.SetPosKeywords(bad, 1, 1, 1);
  }
  EXPECT_DOUBLE_EQ(t.Texts[1]->Actor->GetPosition()[0], 4);
  // The first text has not moved, so neither the call for number 2 nor the bad numbers reached it.
  EXPECT_DOUBLE_EQ(t.Texts[0]->Actor->GetPosition()[0], 0);
  EXPECT_DOUBLE_EQ(t.Texts[0]->Actor->GetScale()[0], 3);
  EXPECT_DOUBLE_EQ(t.Texts[1]->Actor->GetProperty()->GetColor()[1], 1);
  EXPECT_STREQ(t.Texts[1]->Source->GetText(), "b");
  char kw[] = "x\ny\nz";
  t.AddKeywords(0, 0, 0, kw);
  // The number 1 here counts keyword labels, which are numbered apart from the plain texts.
  t.SetNumKeywords(1, 3);
  EXPECT_STREQ(t.KeywordTexts[0]->GetKeywords(), "\nx\ny\nz");
  t.SetPosKeywords(1, 7, 8, 9);
  EXPECT_DOUBLE_EQ(t.KeywordTexts[0]->GetAttachmentPoint()[0], 7);
  t.Remove();
  EXPECT_EQ(t.Count, 0);
  EXPECT_TRUE(t.Texts.empty());
  // After Remove the numbering starts again at 1, so numbers kept from before now address the new
  // texts.
  EXPECT_EQ(t.AddText(0, 0, 0, a), 1);
  t.RemoveKeywords();
  EXPECT_EQ(t.CountKeywords, 0);
}

TEST(Text, RemovedTextsLeaveAClosedEngineSafely) {
  // Queued on an engine whose window never opened, then removed: the
  // queues keep their props until an update applies them.
  COSRender e(10, 10);
  {
    CText t;
    t.SetRender(&e);
    char a[] = "a";
    t.AddText(0, 0, 0, a);
    t.AddText2D(0, 0, a);
    t.AddKeywords(0, 0, 0, a);
  }
  CGlyphs* g = new CGlyphs;
  // The glyphs queue their actor on the engine just as the texts do, and deleting them queues its
  // removal.
  g->SetRender(&e);
  delete g;
  // Three texts and one glyph actor make 4. A removal does not cancel the waiting addition, so
  // both queues hold all four.
  EXPECT_EQ(e.AddQueue.size(), 4u);
  EXPECT_EQ(e.RemoveQueue.size(), 4u);
}

}  // namespace
