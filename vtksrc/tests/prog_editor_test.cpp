// The class library vtk in the editor: a circuit with a render icon and a
// program unit that imports vtk, written here and run by the program with
// `zel -x 1` and `zel -hide -x 1`. The program prints what it sees; the process must end
// cleanly, its CRender objects and their units freed with the circuit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "folders/folders.h"
#include "model/icons.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/headless.h"
#include "shell/load.h"
#include "shell/naming.h"
#include "zel_folder_fixture.h"
#include "zel_test_util.h"

namespace {

class VtkProgEditor : public zt::FolderTest {
 protected:
  void SetUp() override {
    SetUpFolder(ZEL_VTK_FOLDER, "vtk");
    ASSERT_EQ(ZelEmptyRootIcon(guRootIcon), 1);
  }
  void TearDown() override {
    ZelEmptyRootIcon(guRootIcon);
    TearDownFolder();
  }
  unitptr Make(const char* type, const std::string& answer, int x, int y) {
    vok_script_answer("Create_Unit*", answer.c_str());
    unitptr icon = icon_unit(x, y, type, nullptr, nullptr, nullptr, guRootIcon);
    EXPECT_NE(icon, nullptr) << type << ": " << Said();
    return icon;
  }
};

const char kProgram[] = R"P(#import <vtk>
CRender a;
CRender b;
CRender c;
CCamera cam;
CPolyData pd;
CPolyData pd2;
CPolyData grid;
CGlyphs g;
CSurf s;
CAxes ax;
CText t;
method main() {
  float v4[4] = {1, 2, 3, 4};
  float p[3], f[3], u[3], o[3], q[3];
  float d[10] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5};
  float two[2] = {1, 2};
  float gd[48];
  float bnd[6] = {0, 1, 0, 1, 0, 0};
  float pos3[3] = {1, 2, 3};
  int dims[5] = {4, 3, 2, 2, 7};
  int ids[];
  byte img[];
  char msg[100];
  int i, n = 0, caught = 0;
  a = CRender(64, 48, "");
  b = CRender(64, 48, "");
  c = CRender(64, 48, "anchor");
  cam = CCamera(a);
  cam.SetPosition(1, 2, 3);
  try { cam.SetView(v4, f, u); } catch ("badarg:array:dim") { caught = 1; }
  cam.GetView(p, f, u);
  printf("setview %d %g %g %g\n", caught, p[0], p[1], p[2]);
  o[0] = 30; o[1] = 45; o[2] = 10;
  cam.SetOrientation(o);
  cam.GetOrientation(o);
  printf("orientation %g\n", o[2]);
  a.SetInteractorStyle('x');

  pd = CPolyData();
  pd.SetData(d, 3);
  n = 0;
  for (i = 0; i < 5; i++) { try { pd.GetPoint(i, q); n++; } catch ("badarg:index") { } }
  printf("points %d\n", n);
  try { pd.GetPoint(-1, q); } catch ("badarg:index") { errtext(msg); printf("getpoint %s", msg); }
  pd2 = CPolyData();
  pd2.CopyData(two, 3);
  caught = 0;
  try { pd2.GetPointPtr(0); } catch ("badarg:index") { caught = 1; }
  printf("copy short %d\n", caught);

  for (i = 0; i < 48; i++) gd[i] = i;
  grid = CPolyData();
  grid.SetData(gd, 3);
  s = CSurf(b, grid);
  s.AddMeshes(dims);
  ids = grid.GetCellPointIds(6);
  printf("meshes %d %d %d\n", dim(grid.GetCellPointIds(0)), ids[0], dim(grid.GetCellPointIds(7)));
  s.SetPickedCB("nothing");
  s.SetPickedCB("");
  ax = CAxes(b, grid);
  ax.SetBounds(bnd);
  t = CText(b);
  printf("texts %d %d\n", t.Add(two, "two"), t.Add(pos3, "three"));

  g = CGlyphs(a, pd);
  g.ColorConstRGB(1, 0, 0);
  a.SetBackgnd(0, 0, 0);
  a.ResetCamera();
  a.Update();
  img = a.GetImage();
  n = 0;
  for (i = 0; i + 2 < dim(img); i += 3)
    if (img[i] > 100 && img[i + 1] < 60 && img[i + 2] < 60) n++;
  printf("image %d red %d\n", dim(img), n);
}
)P";

TEST_F(VtkProgEditor, AProgramUnitDrawsThroughTheClassLibrary) {
  ASSERT_TRUE(Make("render", "0=\"anchor\" 1=64 2=48 3=50 4=60 Ok", 20, 40));
  ASSERT_TRUE(Make("prog_unit", "0=\"" + zt::Escaped(kProgram) + "\" Ok", 80, 40));
  std::string dir = zt::TempDir("vtk_prog_editor");
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, (dir + "/c.VOK").c_str(), "W", 0), 1) << Said();
  // The leak check is left out, as for the folder's own circuit run.
  const std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:strict_string_checks=1"};
  const char* const lines[] = {"setview 1 1 2 3\n", "orientation 10\n", "points 3\n",
                               "getpoint PolyData::GetPoint: index (-1) out of range [0..3[\n", "copy short 1\n",
                               "meshes 4 12 0\n", "texts -1 1\n"};
  // With the editor's windows the render windows are X windows on the
  // display; a hidden run is a batch run, whose windows are only recorded:
  // there GetImage has no window to read.
  struct Mode {
    std::vector<std::string> args;
    bool drawn;
  } modes[] = {{{"-x", "1", "-i", "c.VOK"}, true}, {{"-hide", "-x", "1", "-i", "c.VOK"}, false}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.drawn ? "shown" : "hidden");
    zt::Run run = zt::RunZel(dir, m.args, env);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string& out = run.out;
    for (const char* line : lines) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out << run.err;
    size_t at = out.find("image ");
    ASSERT_NE(at, std::string::npos) << out << run.err;
    int bytes = 0, red = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "image %d red %d", &bytes, &red), 2);
    EXPECT_EQ(run.err.find("ERROR: AddressSanitizer"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
    if (!m.drawn) {
      EXPECT_EQ(bytes, 0);
      continue;
    }
    EXPECT_EQ(bytes, 3 * 64 * 48);
    // Three glyphs in red on black: some pixels, far from all.
    EXPECT_GT(red, 20);
    EXPECT_LT(red, 64 * 48 / 2);
    EXPECT_NE(out.find("getpixeldata: 9216=64 x 48, "), std::string::npos) << out;
  }
}

}  // namespace
