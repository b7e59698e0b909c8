// The units of the 3-D folder on the runtime: render units and their
// methods, data and actor units bound by name, the OpenGL operator, key
// events from XTest and PostScript of a window.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCubeAxesActor2D.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include "vtk_glew.h"

#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CAxes.h"
#include "CGlyphs.h"
#include "COSRender.h"
#include "CPolyData.h"
#include "CProgrammableActors.h"
#include "CText.h"
#include "CSurf.h"
#include "CVokRender.h"
#include "vok.h"
#include "vok_vtk.h"
#include "vtk_test_util.h"
#include "vok_event_pump.h"

namespace {

// Opens the X display before the tests, with up to three tries. If it stays closed, the fatal
// failure here keeps the tests from running at all. Each test then builds a tree of units below
// one host, sets input cells, runs method units with exec_unit, and compares output cells or the
// engine object behind the unit.
class XEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    vok_init();
    for (int i = 0; i < 3 && !vok_X11_is_open(); ++i) vok_init_X11();
    ASSERT_EQ(vok_X11_is_open(), 1) << "no display: the Xvfb fixture must be running";
  }
};
const auto* gEnv = ::testing::AddGlobalTestEnvironment(new XEnvironment);

std::vector<std::string> gMessages;
// A null text becomes an empty string, since a std::string can't be built from a null pointer.
void printer(const char* text) { gMessages.push_back(text ? text : ""); }

// Handles events until done returns true or the time is up, and returns the outcome. A predicate
// that is always false turns it into a plain wait during which events are still handled.
bool pump(const std::function<bool()>& done, int ms = 3000) { return vokt::pumpEvents(done, ms); }

// Finds a method below a unit by its path, with ':' between the levels. The failure message names
// the path, but the null pointer is still returned, so a missing method must be fixed before the
// lines after it mean anything.
def_unittype* M(def_unittype* u, const char* path) {
  def_unittype* m = find_unit_by_name(path, u, 0);
  EXPECT_TRUE(m) << path;
  return m;
}
// Returns the input cell itself, so a test can assign to it: f is the field, k the element. Cells
// are floats, which is why indices and counts are cast.
float& In(def_unittype* u, int f, int k) { return *vok_inp_cell(u, f, k); }
float& Out(def_unittype* u, int f, int k) { return *vok_out_cell(u, f, k); }

// Replaces the content of a dynamic array input. The ASSERT leaves only this helper when there is
// no array; the calling test goes on.
void setDyn(def_unittype* m, int field, const std::vector<float>& v) {
  vok_pin* p = m->inp[field]->pins[0];
  auto* d = static_cast<vok_dynarray*>(p->val);
  ASSERT_TRUE(d);
  if (d->elem == 'i') {
    // The extra element keeps the size above zero for an empty list, where realloc could otherwise
    // free the block and return null.
    d->buf = std::realloc(d->buf, sizeof(int) * (v.size() + 1));
    for (size_t k = 0; k < v.size(); ++k) static_cast<int*>(d->buf)[k] = static_cast<int>(v[k]);
  } else {
    d->buf = std::realloc(d->buf, sizeof(float) * (v.size() + 1));
    for (size_t k = 0; k < v.size(); ++k) static_cast<float*>(d->buf)[k] = v[k];
  }
  // The capacity doesn't count the spare element, so the array never claims more than the values
  // given.
  d->count = d->capacity = static_cast<int>(v.size());
}

// Gives each test a fresh host unit c_ and a handler that collects messages. Units made below c_
// need no cleanup of their own unless the test checks the effect of removing them.
class VtkUnits : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before the host is made, so messages from its creation are collected too.
    set_vok_errorhandler(printer, nullptr);
    gMessages.clear();
    c_ = void_unit(0, 0, ROOT);
    ASSERT_TRUE(c_);
  }
  void TearDown() override {
    // Checks that the host is still a unit before removing it, and takes the units below it along.
    // The handler is reset only afterwards, so messages from the removal still reach printer.
    if (!is_not_unit(c_)) remove_unit(c_);
    set_vok_errorhandler(nullptr, nullptr);
  }
  def_unittype* os(const char* name, int w = 40, int h = 30) {
    def_unittype* u = renderOS(w, h, c_);
    EXPECT_TRUE(u);
    // Naming is more than a label: units that already wait for this name are bound to the engine
    // at this moment.
    if (u && name) EXPECT_EQ(vok_name_unit(name, u), 1);
    vtkt::pinGLDrivers();
    return u;
  }
  def_unittype* pd(const char* name, const std::vector<float>& data, int columns) {
    def_unittype* u = polydata(c_);
    EXPECT_TRUE(u);
    if (name) vok_name_unit(name, u);
    def_unittype* set = M(u, "Set:Data");
    setDyn(set, 0, data);
    // Field 0 holds the values and field 1 the number of columns. Both must be filled before
    // exec_unit, which does the actual copy.
    In(set, 1, 0) = static_cast<float>(columns);
    exec_unit(set);
    return u;
  }
  // Reads the object as its base class CRender, which serves for on-screen and off-screen units
  // alike; a test that needs the window casts further to CVokRender.
  static CRender* engine(def_unittype* u) { return static_cast<CRender*>(u->object); }
  def_unittype* c_ = nullptr;
};

TEST_F(VtkUnits, RenderOptionsHideAndPickCallback) {
  // %H creates the window without opening it, and %! takes the callback name that follows, up to a
  // blank or the end of the text. The two work in either order.
  struct Case {
    const char* options;
    int open;
    const char* callback;
  } cases[] = {{"%H", 0, nullptr}, {"%!a,b %H", 0, "a,b"}, {"%!a,b ", 1, "a,b"}, {"%H%!x:1", 0, "x:1"}, {"", 1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // A writable copy for each round, because render takes char pointers. The text holds the
    // window name, then x, y, width and height, so the width is 60.
    char spec[] = "VOK:units~test 30 40 60 50";
    std::string opts = c.options;
    def_unittype* u = render(spec, opts.data(), c_);
    ASSERT_TRUE(u);
    vtkt::pinGLDrivers();
    auto* e = static_cast<CVokRender*>(engine(u));
    EXPECT_STREQ(e->WindowName, "VOK:units~test");
    EXPECT_EQ(e->Width, 60);
    ASSERT_TRUE(e->WindowRecord);
    EXPECT_EQ(e->WindowRecord->open, c.open);
    if (c.callback)
      EXPECT_STREQ(e->PickCallback, c.callback);
    else
      EXPECT_EQ(e->PickCallback, nullptr);
    EXPECT_TRUE(vok_is_render_unit(u));
    EXPECT_FALSE(vok_is_renderOS_unit(u));
    // Only a unit with a window has this method; the off-screen unit in the next test must lack
    // it.
    EXPECT_TRUE(find_unit_by_name("Process_Events", u, 0));
    // Request -50 answers with the id of the window, the same id that the window record holds.
    EXPECT_EQ(ctrl_unit(-50, u), e->WindowRecord->id);
    remove_unit(u);
  }
  // No host: no unit.
  char spec[] = "VOK:x 0 0 10 10";
  // Without a host the constructors return null and make nothing, so callers must test the result.
  EXPECT_EQ(render(spec, nullptr, nullptr), nullptr);
  EXPECT_EQ(renderOS(10, 10, nullptr), nullptr);
  EXPECT_EQ(glyphs(nullptr, nullptr, nullptr), nullptr);
}

TEST_F(VtkUnits, MethodTreeOfTheOffscreenUnit) {
  def_unittype* r = os("R");
  EXPECT_TRUE(vok_is_renderOS_unit(r));
  for (const char* path : {"Update", "Reset_Camera", "Set:Backgnd", "Set:Style:Actor", "Set:Time",
                           "Camera:Set:TM", "Camera:Get:Orientation", "Camera:Reset", "World2Win", "Win2World",
                           "GetImage", "WritePPM", "Event:Char", "Event:Mouse", "Event:Mask", "Event:Pick",
                           "Event:CtrlShift"})
    M(r, path);
  EXPECT_EQ(find_unit_by_name("Process_Events", r, 0), nullptr);
  def_unittype* ppm = M(r, "WritePPM");
  // The file name has a default, so the method can run before any input is set.
  EXPECT_STREQ(static_cast<char*>(ppm->inp[0]->pins[0]->val), "render.ppm");
  def_unittype* ch = M(r, "Event:Char");
  // Marks a method that can stand for another unit, chosen by name. The empty name means that none
  // is bound yet.
  EXPECT_TRUE(ch->flags & VOK_F_VIRTUAL_PARAM);
  EXPECT_STREQ(vok_get_name_of_virtual_method(ch), "");

  // Camera:Get:TM with the focal point at the position.
  def_unittype* view = M(r, "Camera:Set:View");
  // Position and focal point are equal, so there is no viewing direction to normalise. This checks
  // that the result holds zeros and not NaN, which would fail each comparison.
  float v[3][3] = {{1, 2, 3}, {1, 2, 3}, {0, 1, 0}};
  for (int f = 0; f < 3; ++f)
    for (int k = 0; k < 3; ++k) In(view, f, k) = v[f][k];
  exec_unit(view);
  def_unittype* tm = M(r, "Camera:Get:TM");
  exec_unit(tm);
  // Row by row, with the position 1, 2, 3 in the last column and the view-up vector in the second.
  // The first and third columns are zero because they depend on the missing direction.
  float expect[16] = {0, 0, 0, 1, 0, 1, 0, 2, 0, 0, 0, 3, 0, 0, 0, 1};
  for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(Out(tm, 0, k), expect[k]) << k;
  // And back: Set:TM from a regular matrix.
  def_unittype* set = M(r, "Camera:Set:TM");
  // The third column is the viewing direction, (0, 0, -1), and the last one the position. The
  // focal point lies one unit ahead: 7 - 1 = 6.
  float m[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, -1, 7, 0, 0, 0, 1};
  for (int k = 0; k < 16; ++k) In(set, 0, k) = m[k];
  exec_unit(set);
  double p[3], f[3];
  engine(r)->Renderer->GetActiveCamera()->GetPosition(p);
  engine(r)->Renderer->GetActiveCamera()->GetFocalPoint(f);
  EXPECT_DOUBLE_EQ(p[2], 7);
  EXPECT_DOUBLE_EQ(f[2], 6);

  // GetImage of a 10 x 10 window: 300 bytes.
  def_unittype* small = os(nullptr, 10, 10);
  def_unittype* gi = M(small, "GetImage");
  // Draws first, so GetImage has a finished picture to read.
  exec_unit(M(small, "Update"));
  exec_unit(gi);
  // 10 * 10 pixels of 3 bytes each.
  EXPECT_EQ(vok_dim_of_dynarray_p(gi->out[0]->pins[0]), 300);
}

TEST_F(VtkUnits, SaveAndLoadTheCameraAndOnlyTheViewAngle) {
  char spec[] = "VOK:saved 25 35 50 40";
  char opts[] = "%H";
  def_unittype* r = render(spec, opts, c_);
  ASSERT_TRUE(r);
  vtkCamera* cam = engine(r)->Renderer->GetActiveCamera();
  cam->SetViewAngle(21);
  cam->SetPosition(1, 2, 30);
  std::string text = vtkt::tempPath("render.dat");
  // w+ allows writing and then reading through the same stream; the rewind between them is
  // required when switching.
  FILE* fp = std::fopen(text.c_str(), "w+");
  ASSERT_TRUE(fp);
  save_render(fp, r);
  std::rewind(fp);
  // Changes both values after saving, so the checks pass only if load_render really restores them.
  cam->SetViewAngle(40);
  cam->SetPosition(9, 9, 9);
  load_render(fp, r);
  std::fclose(fp);
  EXPECT_DOUBLE_EQ(cam->GetViewAngle(), 21);
  // The file holds six decimals, so the position returns with limited accuracy.
  EXPECT_NEAR(cam->GetPosition()[2], 30, 1e-5);
  std::string saved = vtkt::readFile(text);
  EXPECT_NE(saved.find("camera pos: 1.000000  2.000000  30.000000\n"), std::string::npos) << saved;

  // Only the view angle after the position record: the rest stays.
  size_t cut = saved.find("camera pos:");
  ASSERT_NE(cut, std::string::npos);
  std::string only = saved.substr(0, cut);
  // The search runs in the part before the position record. Everything from the old view angle on
  // is replaced, so the shortened file has a new angle and no position.
  size_t va = only.find("view angle: ");
  only = only.substr(0, va) + "view angle: 33.5\n";
  // Opening with w+ also empties the file, so nothing of the longer first version is left behind
  // the new text.
  fp = std::fopen(text.c_str(), "w+");
  std::fputs(only.c_str(), fp);
  std::rewind(fp);
  // A position that differs from the saved one: if it survives the load, the missing record left
  // the camera alone.
  cam->SetPosition(4, 5, 6);
  load_render(fp, r);
  std::fclose(fp);
  EXPECT_DOUBLE_EQ(cam->GetViewAngle(), 33.5);
  EXPECT_DOUBLE_EQ(cam->GetPosition()[0], 4);
  EXPECT_DOUBLE_EQ(cam->GetPosition()[2], 6);
}

TEST_F(VtkUnits, PolyDataGlyphsSurfacesAndAxesBoundByName) {
  // Glyphs made before their render unit and poly data are named.
  char rn[] = "R", pn[] = "P";
  def_unittype* g = glyphs(rn, pn, c_);
  ASSERT_TRUE(g);
  // Reads the object as CActor first and then narrows it. An untyped pointer must be read back as
  // the type it was stored as, or the address could be wrong.
  auto* cg = static_cast<CGlyphs*>(static_cast<CActor*>(g->object));
  EXPECT_EQ(cg->Render, nullptr);
  def_unittype* r = os("R");
  EXPECT_EQ(cg->Render, engine(r));
  // Set:Data with 10 values and 3 columns: 3 rows; the object owns a copy.
  std::vector<float> data = {0, 0, 0, 1, 0, 0, 0, 1, 0, 9};
  def_unittype* p = pd("P", data, 3);
  auto* cp = static_cast<CPolyData*>(p->object);
  EXPECT_EQ(cp->Rows, 3);
  EXPECT_EQ(cp->Columns, 3);
  EXPECT_TRUE(cp->OwnsData);
  def_unittype* sd = M(p, "Set:Data");
  // The two buffers must differ, because setDyn may move the input's block at any later call.
  EXPECT_NE(cp->Data, static_cast<vok_dynarray*>(sd->inp[0]->pins[0]->val)->buf);
  EXPECT_EQ(cg->PolyData, cp);
  // Columns below 1: nothing happens.
  In(sd, 1, 0) = 0;
  exec_unit(sd);
  EXPECT_EQ(cp->Rows, 3);
  // Bounds and points.
  def_unittype* b = M(p, "Get:Bounds");
  // The bounds are in the order xmin, xmax, ymin, ymax, zmin, zmax. The points (0,0,0), (1,0,0)
  // and (0,1,0) give 1 at indices 1 and 3.
  exec_unit(b);
  EXPECT_FLOAT_EQ(Out(b, 0, 1), 1);
  EXPECT_FLOAT_EQ(Out(b, 0, 3), 1);
  def_unittype* pt = M(p, "Get:Point");
  // Points count from 0, so index 1 is the second row, (1, 0, 0).
  In(pt, 0, 0) = 1;
  exec_unit(pt);
  EXPECT_FLOAT_EQ(Out(pt, 0, 0), 1);

  // Rename the render unit: no engine; rebinding by the name brings it back.
  vok_name_unit("R2", r);
  EXPECT_EQ(cg->Render, nullptr);
  vok_name_unit("R", r);
  EXPECT_EQ(cg->Render, engine(r));

  // A poly data unit bound as the render engine gives no engine.
  char pn2[] = "P";
  def_unittype* g2 = glyphs(pn2, pn2, c_);
  auto* cg2 = static_cast<CGlyphs*>(static_cast<CActor*>(g2->object));
  // The name is found, but its unit is no render unit. The check of the type matters, since its
  // object must not be used as an engine.
  EXPECT_EQ(cg2->Render, nullptr);
  EXPECT_EQ(cg2->PolyData, cp);

  // Color:ConstVOK with the table's pure red.
  int red = -1;
  // Looks the colour up instead of relying on a fixed index, and stops at the first match because
  // red is then no longer negative.
  for (int c = 0; c < 256 && red < 0; ++c) {
    unsigned k = vok_to_gl_color(c);
    if (vok_cmap_to_red(k) == 255 && vok_cmap_to_green(k) == 0 && vok_cmap_to_blue(k) == 0) red = c;
  }
  ASSERT_GE(red, 0);
  def_unittype* cv = M(g, "Color:ConstVOK");
  In(cv, 0, 0) = static_cast<float>(red);
  exec_unit(cv);
  double* col = cg->Actor->GetProperty()->GetColor();
  EXPECT_DOUBLE_EQ(col[0], 1);
  EXPECT_DOUBLE_EQ(col[1], 0);
  EXPECT_DOUBLE_EQ(col[2], 0);

  // Removing the poly data hands the glyphs none.
  remove_unit(p);
  // Both glyph units shared this one poly data, so the removal has to reach each of them, or a
  // pointer to a deleted object would remain.
  EXPECT_EQ(cg->PolyData, nullptr);
  EXPECT_EQ(cg2->PolyData, nullptr);
  remove_unit(g2);
  // Removing the render unit hands the glyphs none before the engine goes.
  remove_unit(r);
  EXPECT_EQ(cg->Render, nullptr);
}

TEST_F(VtkUnits, SurfaceMeshesAndAxesBounds) {
  std::vector<float> data;
  // 26 points: x = k % 5 reaches 4, and y = k / 5 reaches 5 at the last point, k = 25. The axes
  // check below relies on these maxima.
  for (int k = 0; k < 26; ++k) data.insert(data.end(), {float(k % 5), float(k / 5), float(k % 3)});
  def_unittype* p = pd("P", data, 3);
  char rn[] = "", pn[] = "P";
  def_unittype* s = surf(rn, pn, c_);
  ASSERT_TRUE(s);
  auto* cs = static_cast<CSurf*>(static_cast<CActor*>(s->object));
  ASSERT_TRUE(cs->PolyData);
  def_unittype* meshes = M(s, "Add:Meshes");
  // Read as pairs of sizes, 2 x 3 and 4 x 5; the last value has no partner and adds no mesh. The
  // meshes use the points one after another: 6 for the first and 20 for the second, 26 in all.
  setDyn(meshes, 0, {2, 3, 4, 5, 6});
  exec_unit(meshes);
  vtkIdType got = cs->PolyData->PolyData->GetNumberOfCells();
  // The same two meshes made directly.
  CSurf ref;
  CPolyData refData;
  std::vector<float> copy = data;
  // False leaves the ownership with the vector, which must therefore outlive the use of its data.
  refData.SetData(copy.data(), 3, 26, false);
  refData.UpdatePoints();
  ref.SetPolyData(&refData);
  ref.AddMesh(2, 3, 0);
  // The second mesh starts at point 6, right after the 2 * 3 points of the first.
  ref.AddMesh(4, 5, 6);
  EXPECT_GT(got, 0);
  EXPECT_EQ(got, refData.PolyData->GetNumberOfCells());
  // Detaches the surface first: refData was declared later, so it is destroyed before ref, which
  // would otherwise keep a pointer to it.
  ref.SetPolyData(nullptr);
  // Fewer than two values: nothing.
  setDyn(meshes, 0, {2});
  exec_unit(meshes);
  EXPECT_EQ(cs->PolyData->PolyData->GetNumberOfCells(), got);
  def_unittype* poly = M(s, "Add:Polygon");
  // Two points enclose no area, so no cell is added and the count stays.
  setDyn(poly, 0, {0, 1});
  exec_unit(poly);
  EXPECT_EQ(cs->PolyData->PolyData->GetNumberOfCells(), got);

  // Axes: fixed bounds, and bounds from the poly data when xmin = xmax.
  def_unittype* a = axes(rn, pn, c_);
  auto* ca = static_cast<CAxes*>(static_cast<CActor*>(a->object));
  def_unittype* sb = M(a, "Set:Bounds");
  float fixed[6] = {-1, 1, -2, 2, -3, 3};
  for (int k = 0; k < 6; ++k) In(sb, 0, k) = fixed[k];
  exec_unit(sb);
  double bb[6];
  ca->CubeAxes->GetBounds(bb);
  EXPECT_DOUBLE_EQ(bb[5], 3);
  // Makes xmin equal to xmax, -1 and -1. The axes then take all their bounds from the points, 0 to
  // 4 in x and 0 to 5 in y, and ignore the other four values.
  In(sb, 0, 1) = -1;
  exec_unit(sb);
  ca->CubeAxes->GetBounds(bb);
  EXPECT_DOUBLE_EQ(bb[0], 0);
  EXPECT_DOUBLE_EQ(bb[1], 4);
  EXPECT_DOUBLE_EQ(bb[3], 5);
  remove_unit(p);
}

// The operand of the OpenGL operator: a red square over the middle of the view.
int gDraws = 0;
// Has the signature of a unit's exec function and counts its runs, so a test can tell how often
// the operand was drawn and not only whether it shows.
int exec_red_square(def_unittype*) {
  ++gDraws;
  glMatrixMode(GL_PROJECTION);
  // With both matrices at identity, the coordinates are those of the view volume, -1 to 1. The
  // square then covers half of each side whatever the camera does: 20 x 15 = 300 pixels of a 40 x
  // 30 window.
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Without lighting the colour set below is used as it is, and without the depth test nothing
  // drawn earlier can hide the square.
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glColor3f(1, 0, 0);
  glBegin(GL_QUADS);
  glVertex3f(-0.5f, -0.5f, 0);
  glVertex3f(0.5f, -0.5f, 0);
  glVertex3f(0.5f, 0.5f, 0);
  glVertex3f(-0.5f, 0.5f, 0);
  glEnd();
  return 0;
}

// Returns -1 when there is no image, so that a failed read can't pass for a picture without red.
int redPixels(CRender* e) {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  unsigned char* px = e->GetImage(x1, y1, x2, y2, 1);
  if (!px) return -1;
  int n = 0, count = (x2 - x1 + 1) * (y2 - y1 + 1);
  for (int k = 0; k < count; ++k)
    if (vtkt::isRed(px + 3 * k)) ++n;
  std::free(px);
  return n;
}

TEST_F(VtkUnits, OpenGLOperatorRunsItsOperandInEachBoundEngine) {
  def_unittype* a = os("A", 40, 30);
  def_unittype* b = os("B", 40, 30);
  char names[] = "A,B,";
  def_unittype* op = vtk_prop_op(names, c_);
  ASSERT_TRUE(op);
  // The list of names is parsed without changing the caller's text.
  EXPECT_STREQ(names, "A,B,");
  EXPECT_TRUE(vok_is_vtk_prop_op_unit(op));
  EXPECT_EQ(op->nopnd, 1);
  // Two renderer parameters for "A,B,": the trailing ',' ends the list.
  int params = 0;
  for (def_unittype* s = op->first; s; s = s->next)
    if (s->flags & VOK_F_VIRTUAL_PARAM) ++params;
  EXPECT_EQ(params, 2);
  // The parameters are numbered from 0, so this is the second one, for B.
  EXPECT_TRUE(find_unit_by_name("_REN_|1", op, 0));
  // Nothing links this unit to the operator by name: being created next in the same host makes it
  // the operand.
  def_unittype* operand = primitive_unit(VOK_HOST, c_);
  operand->exec = exec_red_square;
  gDraws = 0;
  // Each engine runs the operand once per redraw, and only its own redraw counts, so the total
  // goes from 1 to 2.
  engine(a)->Update(RENDER_UPDATE_REDRAW);
  EXPECT_EQ(gDraws, 1);
  engine(b)->Update(RENDER_UPDATE_REDRAW);
  EXPECT_EQ(gDraws, 2);
  // About 300 pixels are expected; the limit of 200 leaves room for rounding at the edges.
  EXPECT_GT(redPixels(engine(a)), 200);
  EXPECT_GT(redPixels(engine(b)), 200);
  // The ordinary run skips the operand once.
  exec_unit(c_);
  EXPECT_EQ(gDraws, 2);
  // An engine that is left draws no more operand.
  remove_unit(op);
  engine(a)->Update(RENDER_UPDATE_REDRAW);
  EXPECT_EQ(gDraws, 2);
  // Zero and not merely fewer: the redraw must have cleared the old square.
  EXPECT_EQ(redPixels(engine(a)), 0);
  // An on-screen render unit: its compatibility-profile context draws the operand too.
  char spec[] = "VOK:ogl 200 300 40 30";
  char opts[] = "";
  def_unittype* w = render(spec, opts, c_);
  vok_name_unit("W", w);
  char wn[] = "W";
  def_unittype* op3 = vtk_prop_op(wn, c_);
  def_unittype* operand3 = primitive_unit(VOK_HOST, c_);
  operand3->exec = exec_red_square;
  // Restarts the count, so the next check concerns the new operator alone.
  gDraws = 0;
  engine(w)->Update(RENDER_UPDATE_REDRAW);
  EXPECT_EQ(gDraws, 1);
  EXPECT_GT(redPixels(engine(w)), 200);
  remove_unit(op3);
  remove_unit(operand3);
  // A render unit removed while the operator is bound to it.
  char one[] = "B";
  def_unittype* op2 = vtk_prop_op(one, c_);
  // The operator is still queued and bound when its render unit goes. There is no value to
  // compare: the redraw of the other engine and the removal of the operator must simply run to
  // their end.
  queue_unit(op2, 0);
  remove_unit(b);
  engine(a)->Update(RENDER_UPDATE_REDRAW);
  remove_unit(op2);
}

TEST_F(VtkUnits, ProgrammableActorsAndTexts) {
  def_unittype* r = os("R");
  char rn[] = "R";
  def_unittype* a = actors(rn, c_);
  ASSERT_TRUE(a);
  EXPECT_TRUE(vok_is_actors_unit(a));
  auto* pa = static_cast<CProgrammableActors*>(a->object);
  EXPECT_EQ(pa->Render, engine(r));
  def_unittype* sd = M(a, "Set:Data");
  // Eight values in 3 columns make 2 rows; the last two values are left out.
  setDyn(sd, 0, {0, 0, 0, 1, 1, 1, 2, 2});
  exec_unit(sd);  // columns not set yet: nothing
  EXPECT_EQ(pa->Rows, 0);
  In(sd, 1, 0) = 3;
  exec_unit(sd);
  EXPECT_EQ(pa->Rows, 2);
  // The actors read their own copy, so later changes of the input array can't move data under
  // them.
  EXPECT_EQ(pa->Data, pa->DataCopy.data());
  // Runs these methods with the inputs they have at creation; each must return 0 without any
  // further setup.
  for (const char* path : {"Set:DragCB", "Set:LUT", "Set:LUT:map_range", "Color:CompRGBA", "Pick", "Update:Attribs"})
    EXPECT_EQ(exec_unit(M(a, path)), 0) << path;

  def_unittype* t = text(rn, c_);
  ASSERT_TRUE(t);
  def_unittype* add = M(t, "Add");
  VokInpStrCpy(add, 0, 0, "hello");
  exec_unit(add);
  // The number of the new text, from 1 upwards. Set:String takes the same number to find the text
  // it changes.
  int idx = static_cast<int>(Out(add, 0, 0));
  EXPECT_GE(idx, 1);
  def_unittype* ss = M(t, "Set:String");
  VokInpStrCpy(ss, 0, 0, "world");
  In(ss, 1, 0) = static_cast<float>(idx);
  EXPECT_EQ(exec_unit(ss), 0);
  // Both the actors and the texts are bound to R, and both must drop their engine pointer when it
  // is removed.
  remove_unit(r);
  EXPECT_EQ(pa->Render, nullptr);
  EXPECT_EQ(static_cast<CText*>(t->object)->Render, nullptr);
}

int gKey = 0;
int exec_key_target(def_unittype* u) {
  // Keeps the value handed over in the first input cell; for a key event this is the character
  // code.
  gKey = static_cast<int>(*vok_inp_cell(u, 0, 0));
  return 0;
}

TEST_F(VtkUnits, AUnitBoundToEventCharRunsOnAKeyPress) {
  char spec[] = "VOK:keys 60 320 80 60";
  char opts[] = "";
  def_unittype* r = render(spec, opts, c_);
  ASSERT_TRUE(r);
  auto* e = static_cast<CVokRender*>(engine(r));
  ASSERT_TRUE(e->WindowInitialized);
  // The unit needs a scalar input, since the event passes the key through it.
  def_unittype* target = primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_HOST, c_);
  target->exec = exec_key_target;
  vok_name_unit("onkey", target);
  // Binds by name, so the target has to be named first.
  vok_set_name_of_virtual_method(M(r, "Event:Char"), "onkey");
  Display* d = vok_XDisplay();
  Window xw = vok_XWindow_of(e->WindowRecord->id);
  // Gives the window time to be shown: X refuses the input focus for a window that isn't viewable
  // yet.
  pump([] { return false; }, 200);
  XSetInputFocus(d, xw, RevertToParent, CurrentTime);
  int rx, ry;
  Window child;
  // XTest moves the pointer in coordinates of the root window, so the window's centre, (40, 30) of
  // 80 x 60, is translated first.
  XTranslateCoordinates(d, xw, DefaultRootWindow(d), 40, 30, &rx, &ry, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
  gKey = 0;
  // XTest sends key codes, which depend on the keyboard map, so the code is looked up from the
  // symbol. The release follows at once, or the key would stay down and repeat.
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_k), True, CurrentTime);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_k), False, CurrentTime);
  XSync(d, False);
  EXPECT_TRUE(pump([] { return gKey != 0; }));
  EXPECT_EQ(gKey, 'k');
  // Unbound: no more runs.
  vok_set_name_of_virtual_method(M(r, "Event:Char"), "");
  gKey = 0;
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_j), True, CurrentTime);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_j), False, CurrentTime);
  XSync(d, False);
  // That nothing happens can't be waited for, so this handles events for a fixed 300 ms and then
  // checks that the value is still 0.
  pump([] { return false; }, 300);
  EXPECT_EQ(gKey, 0);
}

TEST_F(VtkUnits, PrintedWindowIsAPostScriptPageInTheSceneColours) {
  char spec[] = "VOK:print 80 420 120 90";
  char opts[] = "";
  def_unittype* r = render(spec, opts, c_);
  ASSERT_TRUE(r);
  def_unittype* p = pd("P", {0, 0, 0, 1, 1, 0, 2, 0, 1}, 3);
  char rn[] = "R", pn[] = "P";
  vok_name_unit("R", r);
  // Unlike in the binding test above, both names exist already, so the glyphs are bound as soon as
  // they are made.
  def_unittype* g = glyphs(rn, pn, c_);
  def_unittype* rgb = M(g, "Color:ConstRGB");
  In(rgb, 0, 0) = 1;
  exec_unit(rgb);
  def_unittype* bg = M(r, "Set:Backgnd");
  In(bg, 0, 0) = 0, In(bg, 0, 1) = 0, In(bg, 0, 2) = 1;
  exec_unit(bg);
  exec_unit(M(r, "Update"));
  exec_unit(M(r, "Reset_Camera"));
  pump([] { return false; }, 200);
  engine(r)->Update(RENDER_UPDATE_REDRAW);
  // Checks the window before printing, so that a failure further down points to the export and not
  // to the scene.
  EXPECT_GT(redPixels(engine(r)), 10);
  std::string eps = vtkt::tempPath("print.eps");
  testing::internal::CaptureStdout();
  // 6 to 4.5 is the same ratio as the window's 120 to 90, so the page keeps the proportions of the
  // picture.
  vok_window_to_eps(static_cast<CVokRender*>(engine(r))->WindowRecord->id, eps.c_str(), 6, 4.5f, 0);
  std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("temporarily rendering to file: '/tmp/gl2ps"), std::string::npos) << said;
  std::string page = vtkt::readFile(eps);
  ASSERT_NE(page.find("%!PS"), std::string::npos);
  std::string ppm = vtkt::tempPath("print.ppm");
  int status = -1;
  // Turns the page into raw pixels that can be counted. The crop limits the picture to the
  // bounding box, and 72 dots an inch give one pixel per PostScript point.
  vtkt::runCapture({"gs", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-q", "-sDEVICE=ppmraw", "-r72",
                    "-dEPSCrop", "-sOutputFile=" + ppm, eps},
                   &status);
  ASSERT_EQ(status, 0);
  std::string img = vtkt::readFile(ppm);
  // Count red (glyphs) and blue (background) pixels of the raw PPM.
  // Header: P6, width, height, maximum, with '#' comment lines between.
  size_t start = 0;
  // Each round skips one comment line or one field, and start then stands on the next field or
  // '#'. After the fourth field exactly one byte is skipped: pixel data follows directly, and its
  // first bytes may themselves look like white space.
  for (int fields = 0; fields < 4 && start < img.size();) {
    if (img[start] == '#') {
      start = img.find('\n', start);
      if (start == std::string::npos) break;
      ++start;
      continue;
    }
    while (start < img.size() && !std::isspace(static_cast<unsigned char>(img[start]))) ++start;
    ++fields;
    if (fields < 4)
      while (start < img.size() && std::isspace(static_cast<unsigned char>(img[start]))) ++start;
    else
      ++start;
  }
  int red = 0, blue = 0;
  // Stops before an incomplete triple at the end of the file.
  for (size_t k = start; k + 2 < img.size(); k += 3) {
    auto r8 = static_cast<unsigned char>(img[k]), g8 = static_cast<unsigned char>(img[k + 1]),
         b8 = static_cast<unsigned char>(img[k + 2]);
    // The limits for red are wide because the glyphs are shaded. The background is flat, so blue
    // can be tested more strictly.
    if (r8 > 150 && g8 < 80 && b8 < 80) ++red;
    if (b8 > 200 && r8 < 40 && g8 < 40) ++blue;
  }
  EXPECT_GT(red, 10);
  EXPECT_GT(blue, 100);
  // The glyphs go before the poly data they draw; the fixture removes the rest.
  remove_unit(g);
  remove_unit(p);
}

}  // namespace
