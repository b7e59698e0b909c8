// The class library vtk as programs see it: zel_vtk.so imported with
// "#import <vtk>", every declaration line bound, render windows numbered and
// placed, the wrappers' argument errors, poly data, meshes, axes, texts and
// callbacks, and a CRender whose render unit went before the program.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCubeAxesActor2D.h>
#include <vtkRenderer.h>

#include "CAxes.h"
#include "CRender.h"
#include "vok.h"
#include "vok_event_pump.h"

// The editor's variables that the folder side of zel_vtk.so refers to; the
// programs here use only its class library.
extern "C" {
// References to variables are bound when a library is loaded, even with RTLD_LAZY, so both need a
// definition here; null is enough while nothing calls through them.
char* (*zel_window_placement)(char*, const char*, int, int, int, int) = nullptr;
char* (*SRCLINE)(const char*, ...) = nullptr;
}

namespace {

const std::string kLibrary = std::string(ZEL_VTK_DIR) + "/zel_vtk.so";

// Built on first use, so it exists whenever the handler is called, whatever the order of static
// initialisation.
std::string& messages() {
  static std::string m;
  return m;
}
// Adds the runtime's text to the buffer that assertions print; null counts as empty.
void capture(const char* t) { messages() += t ? t : ""; }

// Prepares the runtime once for all tests. The library path is set before vok_init, and the
// display is tried up to three times, ending early once it is open.
class XEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("VOK_LD_LIBRARY_PATH", ZEL_VTK_DIR, 1);
    vok_init();
    for (int i = 0; i < 3 && !vok_X11_is_open(); ++i) vok_init_X11();
    ASSERT_EQ(vok_X11_is_open(), 1) << "no display: the Xvfb fixture must be running";
    set_vok_errorhandler(capture, nullptr);
  }
};
const auto* gEnv = ::testing::AddGlobalTestEnvironment(new XEnvironment);

// The symbol a declaration line binds under a prefix.
std::string boundSymbol(const std::string& line, const std::string& prefix) {
  // The name is the identifier just before the first '('. A line without one gives npos, and the
  // search then starts at the end of the line.
  size_t paren = line.find('(');
  size_t end = line.find_last_not_of(' ', paren - 1) + 1;
  // Walks back over letters, digits and underscores, so the return type and any '*' stay out of
  // the name.
  size_t b = end;
  while (b > 0 && (isalnum(static_cast<unsigned char>(line[b - 1])) || line[b - 1] == '_')) --b;
  std::string name = line.substr(b, end - b);
  // A destructor line "~CRender()" under the prefix "render_" gives "render_FREE_CRender".
  if (line[0] == '~') return prefix + "FREE_" + name;
  return prefix + name;
}

// The lines of a record with the prefix each is bound under.
std::vector<std::pair<std::string, std::string>> linesOf(const char* const* record) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string prefix;
  // A record ends with a null pointer. An entry ending in ':' is no declaration but sets the
  // prefix for the lines after it: "actor_:" puts "actor_" before the names that follow.
  for (int k = 0; record[k]; ++k) {
    std::string line = record[k];
    if (line.back() == ':') prefix = line.substr(0, line.size() - 1);
    else out.emplace_back(line, prefix);
  }
  return out;
}

// Opened once and kept open for the whole run, so addresses taken from it stay valid between
// tests. A failed load gives null, and each fixture checks for that.
void* library() {
  static void* h = dlopen(kLibrary.c_str(), RTLD_LAZY | RTLD_GLOBAL);
  return h;
}

TEST(VtkClassLibrary, EveryLineResolvesAndTheActorBlockIsShared) {
  void* h = library();
  ASSERT_NE(h, nullptr) << dlerror();
  auto ns = static_cast<const char* const*>(dlsym(h, "NAMESPACE"));
  ASSERT_NE(ns, nullptr);
  // dlsym gives the address of the exported variable, so one dereference yields the string.
  EXPECT_STREQ(*ns, "vtk");
  EXPECT_EQ(dlsym(h, "FUNCTIONS_vtk"), nullptr);
  auto classes = static_cast<const char* const* const*>(dlsym(h, "CLASSES_vtk"));
  ASSERT_NE(classes, nullptr);
  const char* names[] = {"CRender_def", "CCamera_def", "CPolyData_def", "CGlyphs_def",
                         "CSurf_def",   "CHull_def",   "CAxes_def",     "CText_def"};
  int k = 0;
  for (; classes[k]; ++k) {
    // Stops before names is read past its eighth entry if the table is longer.
    ASSERT_LT(k, 8);
    // Compares addresses, not contents: the list must point to the exported records themselves, in
    // this order.
    EXPECT_EQ(static_cast<const void*>(classes[k]), dlsym(h, names[k])) << names[k];
  }
  EXPECT_EQ(k, 8);
  // Lines per record (prefix lines left out) and actor lines per record.
  const int lines[] = {21, 13, 18, 33, 31, 18, 15, 15};
  // Glyphs, surf and hull declare lines under the common prefix "actor_", so equal names in them
  // resolve to the same function. Glyphs, for one, has 33 lines, 22 of them for the actor and 11
  // of its own.
  const int actorLines[] = {0, 0, 0, 22, 21, 15, 0, 0};
  for (k = 0; k < 8; ++k) {
    int n = 0, actor = 0;
    for (auto& [line, prefix] : linesOf(classes[k])) {
      ++n;
      std::string symbol = boundSymbol(line, prefix);
      if (prefix == "actor_") ++actor;
      EXPECT_NE(dlsym(h, symbol.c_str()), nullptr) << names[k] << ": " << line << " -> " << symbol;
    }
    EXPECT_EQ(n, lines[k]) << names[k];
    EXPECT_EQ(actor, actorLines[k]) << names[k];
  }
  for (const char* extra : {"actor_GetDragable", "prog_hosts_void", "giVTKProgUnit"})
    EXPECT_NE(dlsym(h, extra), nullptr) << extra;
}

// ---- programs ---------------------------------------------------------------------

class VtkProgram : public ::testing::Test {
 protected:
  // A pending exception or old message from an earlier test would spoil the checks, so both are
  // cleared before the new circuit is made.
  void SetUp() override {
    ASSERT_NE(library(), nullptr) << dlerror();
    messages().clear();
    vok_clear_exception();
    circuit_ = void_unit(0, 0, ROOT);
    circuit_->exec = vok_exec_void_unit;
  }
  // Removing the circuit takes with it whatever units a test left inside.
  void TearDown() override {
    if (circuit_) remove_unit(circuit_);
    vok_clear_exception();
  }
  // Compiles a program into the test's circuit. A null result means it was refused, and the
  // messages then say why.
  def_unittype* prog(const std::string& text) {
    def_unittype* u = prog_unit(1, 1, 1, 1, "....", text.c_str(), circuit_);
    EXPECT_NE(u, nullptr) << messages();
    return u;
  }
  // The results of a program's method main(out float r[12]).
  static std::vector<float> results(def_unittype* u, int n = 12) {
    std::vector<float> r;
    // Reads output field 0, cell by cell; n must not exceed the 12 elements the programs declare.
    for (int k = 0; k < n; ++k) r.push_back(*vok_out_cell(u, 0, k));
    return r;
  }
  // The library's running number for render units made by programs. It keeps growing from test to
  // test, so a test reads it before making its program and derives the unit names from that value.
  static int& counter() { return *static_cast<int*>(dlsym(library(), "giVTKProgUnit")); }
  def_unittype* circuit_ = nullptr;
};

bool pump(const std::function<bool()>& done, int ms) { return vokt::pumpEvents(done, ms); }

// The bounds of the axes that follow the engine's data. The classes live in
// zel_vtk.so without their type information, so no type check is made here.
__attribute__((no_sanitize("vptr"))) bool axesBounds(void* engine, double* b) {
  // Null while no axes follow the data; b is then left as it was.
  CAxes* axes = reinterpret_cast<CRender*>(engine)->BoundsAxes;
  if (!axes) return false;
  double* d = axes->CubeAxes->GetBounds();
  for (int k = 0; k < 6; ++k) b[k] = d[k];
  return true;
}

// Raises the pick event on every actor of the engine's renderer.
__attribute__((no_sanitize("vptr"))) int pickAll(void* engine) {
  vtkActorCollection* actors = reinterpret_cast<CRender*>(engine)->Renderer->GetActors();
  int n = 0;
  // GetNextActor continues from a position kept in the collection, so the traversal has to be
  // started anew.
  actors->InitTraversal();
  while (vtkActor* a = actors->GetNextActor()) {
    a->InvokeEvent(1001, nullptr);
    ++n;
  }
  return n;
}

// Asks the render unit for its window, in the form the vok window functions take. The unit must be
// a render unit, as its type is not checked here.
int windowOf(def_unittype* renderUnit) {
  auto ctrl = reinterpret_cast<int (*)(int, def_unittype*)>(dlsym(library(), "ctrl_render"));
  return ctrl(-50, renderUnit);
}

// The windows are made in init, which runs when the program unit is created, so the test finds
// them without executing the unit.
const char kWindows[] = R"P(#import <vtk>
CRender a;
CRender b;
CRender c;
void init() {
  a = CRender(40, 30, "");
  b = CRender(40, 30, "");
  c = CRender(40, 30, "placed");
}
method main(out float r[12]) { r[0] = 1; }
)P";

TEST_F(VtkProgram, WindowsAreNumberedTitledAndPlaced) {
  auto render = reinterpret_cast<def_unittype* (*)(char*, char*, def_unittype*)>(dlsym(library(), "render"));
  // An array rather than a literal, because render takes a writable char*.
  char spec[] = "VOK:placed 37 41 50 40";
  // Made before the program, so that a window titled "placed" already stands at 37, 41 when the
  // third CRender asks for that title.
  def_unittype* open = render(spec, nullptr, circuit_);
  ASSERT_NE(open, nullptr) << messages();
  int base = counter();
  def_unittype* u = prog(kWindows);
  ASSERT_NE(u, nullptr);
  char name[3][32];
  for (int k = 0; k < 3; ++k) std::snprintf(name[k], sizeof name[k], "vtkRender%d", base + k);
  def_unittype* w[3];
  for (int k = 0; k < 3; ++k) {
    w[k] = find_unit_by_name(name[k], circuit_, -1);
    ASSERT_NE(w[k], nullptr) << name[k];
  }
  // The titled window uses up a number too, though only the two blank titles show theirs.
  EXPECT_EQ(counter(), base + 3);
  char title[2][32];
  for (int k = 0; k < 2; ++k) {
    std::snprintf(title[k], sizeof title[k], "prog-Render-%d", base + k);
    EXPECT_EQ(vok_find_window_from_str(title[k], nullptr), windowOf(w[k])) << title[k];
  }
  // Preset to -1, so a position that was never filled in cannot pass.
  int x = -1, y = -1;
  vok_get_geometry(windowOf(w[2]), &x, &y, nullptr, nullptr);
  EXPECT_EQ(x, 37);
  EXPECT_EQ(y, 41);
  // The program's objects go with it, and their units with them.
  remove_unit(u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(find_unit_by_name(name[k], circuit_, -1), nullptr) << name[k];
}

TEST_F(VtkProgram, ATitleThatDoesNotFitIsRefused) {
  // 120 characters are more than a title may have. The constructor throws "badarg", so r[0] keeps
  // its 0 and the catch branch sets r[1].
  std::string title(120, 't');
  def_unittype* u = prog("#import <vtk>\nCRender a;\nmethod main(out float r[12]) {\n"
                         "  try { a = CRender(40, 30, \"" + title + "\"); r[0] = 1; } catch (\"badarg\") { r[1] = 1; }\n}\n");
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(exec_unit(u), 0) << messages();
  EXPECT_EQ(results(u, 2), (std::vector<float>{0, 1}));
}

// The array o is zeroed between setting and reading the orientation, so the 10 in r[3] can only
// come from the camera.
const char kCamera[] = R"P(#import <vtk>
CRender w;
CCamera cam;
method main(out float r[12]) {
  float v4[4] = {1, 2, 3, 4};
  float p[3], f[3], u[3], o[3];
  int caught = 0;
  w = CRender(40, 30, "");
  cam = CCamera(w);
  cam.SetPosition(1, 2, 3);
  try { cam.SetView(v4, f, u); } catch ("badarg:array:dim") { caught = 1; }
  cam.GetView(p, f, u);
  r[0] = caught; r[1] = p[0]; r[2] = p[2];
  o[0] = 30; o[1] = 45; o[2] = 10;
  cam.SetOrientation(o);
  o[0] = 0; o[1] = 0; o[2] = 0;
  cam.GetOrientation(o);
  r[3] = o[2];
  cam.GetView(p, f, u);
  r[4] = sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  w.SetInteractorStyle('x');
  w.SetInteractorStyle('j');
  r[5] = 1;
}
)P";

TEST_F(VtkProgram, CameraChecksItsArraysAndKeepsItsDistance) {
  def_unittype* u = prog(kCamera);
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(exec_unit(u), 0) << messages();
  std::vector<float> r = results(u);
    EXPECT_EQ(r[0], 1);  // the 4-element array was refused
  EXPECT_EQ(r[1], 1);  // and the camera kept its place
  EXPECT_EQ(r[2], 3);
  EXPECT_NEAR(r[3], 10, 1e-4);
  // The third orientation value is the distance: the position has to lie 10 from the origin.
  EXPECT_NEAR(r[4], 10, 1e-4);
  EXPECT_EQ(r[5], 1);
}

// Ten values in three columns give three points, (0,0,0), (1,2,3) and (4,5,6), so the upper bounds
// in x and z are 4 and 6. The later steps provoke one error each and then read a point again to
// see that the data survived.
const char kPolyData[] = R"P(#import <vtk>
CPolyData pd;
method main(out float r[12]) {
  float d[10] = {0, 0, 0, 1, 2, 3, 4, 5, 6, 7};
  float s[2] = {1, 2};
  float q[3], b[6];
  float bp[];
  pd = CPolyData();
  pd.SetData(d, 3);
  pd.GetBounds(b);
  r[0] = b[1]; r[1] = b[5];
  q[0] = 9;
  try { pd.GetPoint(-1, q); r[2] = 1; } catch ("badarg:index") { char t[80]; errtext(t); r[2] = 2 + (strncmp(t, "PolyData::GetPoint: index (-1)", 30) == 0); }
  r[3] = q[0];
  try { pd.GetPoint(2, b); } catch ("badarg:array:dim") { r[4] = 1; }
  pd.GetPoint(2, q);
  r[5] = q[2];
  try { pd.GetPoint(3, q); } catch ("badarg:index") { r[6] = 1; }
  try { pd.SetData(d, 0); } catch ("badarg:array:dim") { r[7] = 1; }
  pd.GetPoint(2, q);
  r[8] = q[2];
  pd.CopyData(s, 3);
  try { pd.GetPoint(0, q); } catch ("badarg:index") { r[9] = 1; }
  bp = pd.GetBoundsPtr();
  r[10] = dim(bp);
}
)P";

TEST_F(VtkProgram, PolyDataPointsAndItsErrors) {
  def_unittype* u = prog(kPolyData);
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(exec_unit(u), 0) << messages();
  // For r[2], 1 would mean no exception, 2 an exception with another text, and 3 the right class
  // with the expected start of the message.
  std::vector<float> r = results(u);
    EXPECT_EQ(r[0], 4);   // three points: the tenth value is not used
  EXPECT_EQ(r[1], 6);
  EXPECT_EQ(r[2], 3);   // "badarg:index" with the GetPoint message
  EXPECT_EQ(r[3], 9);   // and nothing written
  EXPECT_EQ(r[4], 1);   // six elements are no point
  EXPECT_EQ(r[5], 6);
  EXPECT_EQ(r[6], 1);
  EXPECT_EQ(r[7], 1);   // iDim 0 refused
  EXPECT_EQ(r[8], 6);   // and the data unchanged
  EXPECT_EQ(r[9], 1);   // CopyData shorter than iDim: no points
  EXPECT_EQ(r[10], 6);
}

// The 57 values form 19 points. The mesh sizes 4 x 3 and 2 x 2 use the first 16, and point 99 in
// `far` does not exist.
const char kScene[] = R"P(#import <vtk>
CRender w;
CPolyData pd;
CSurf s;
CAxes ax;
CText t;
method main(out float r[12]) {
  float d[57];
  int dims[5] = {4, 3, 2, 2, 7};
  int two[2] = {0, 1};
  int far[3] = {0, 1, 99};
  int tri[3] = {0, 1, 2};
  float bnd[6] = {0, 1, 0, 1, 0, 0};
  float pos2[2] = {1, 2};
  float pos3[3] = {1, 2, 3};
  int ids[];
  int i;
  for (i = 0; i < 57; i++) d[i] = i;
  w = CRender(40, 30, "");
  pd = CPolyData();
  pd.SetData(d, 3);
  s = CSurf(w, pd);
  s.AddMeshes(dims);
  ids = pd.GetCellPointIds(0);
  r[0] = dim(ids); r[1] = ids[0];
  ids = pd.GetCellPointIds(6);
  r[2] = dim(ids); r[3] = ids[0];
  ids = pd.GetCellPointIds(7);
  r[4] = dim(ids);
  try { s.AddTriangle(two); } catch ("badarg:array:dim") { r[5] = 1; }
  try { s.AddTriangle(far); } catch ("badarg:index") { r[6] = 1; }
  s.AddTriangle(tri);
  r[7] = dim(pd.GetCellPointIds(7));
  ax = CAxes(w, pd);
  ax.SetBounds(bnd);
  try { ax.SetLabelFormat("%s"); } catch ("badarg") { r[8] = 1; }
  ax.SetLabelFormat("%-#6.3g");
  t = CText(w);
  r[9] = t.Add(pos2, "two");
  r[10] = t.Add(pos3, "three");
  s.SetPickedCB("x");
  s.SetPickedCB("");
  w.Update();
  r[11] = 1;
}
)P";

TEST_F(VtkProgram, MeshesCellsAxesAndTexts) {
  // Read before the program runs: its single CRender takes this number, which gives the unit name
  // looked up below.
  int base = counter();
  def_unittype* u = prog(kScene);
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(exec_unit(u), 0) << messages();
  std::vector<float> r = results(u);
    // 4 x 3 points make 3 x 2 quads at 0, 2 x 2 points one quad at 12; the 7 is left.
  EXPECT_EQ(r[0], 4);
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(r[2], 4);
  EXPECT_EQ(r[3], 12);
  EXPECT_EQ(r[4], 0);
  EXPECT_EQ(r[5], 1);
  EXPECT_EQ(r[6], 1);
  // Cell 7 was empty after the meshes, and the two refused triangles added nothing, so the valid
  // one becomes cell 7 with its three points.
  EXPECT_EQ(r[7], 3);
  EXPECT_EQ(r[8], 1);
  // A text needs three coordinates: two are answered with -1.
  EXPECT_EQ(r[9], -1);
  EXPECT_EQ(r[10], 1);
  EXPECT_EQ(r[11], 1);
  // An empty z range: the axes span the points (x 0..54, z 2..56).
  char name[32];
  std::snprintf(name, sizeof name, "vtkRender%d", base);
  def_unittype* w = find_unit_by_name(name, circuit_, -1);
  ASSERT_NE(w, nullptr);
  double b[6] = {0, 0, 0, 0, 0, 0};
  // The engine is reached through the render unit's object. The last point is (54,55,56), the
  // source of the maxima checked next.
  ASSERT_TRUE(axesBounds(w->object, b));
  EXPECT_EQ(b[1], 54);
  EXPECT_EQ(b[5], 56);
}

// The objects are made once in init, so all runs act on the same glyph actor and only the mode
// input changes its callback.
const char kPickCB[] = R"P(#import <vtk>
CRender w;
CPolyData pd;
CGlyphs g;
void init() {
  float d[3] = {0, 0, 0};
  w = CRender(40, 30, "");
  pd = CPolyData();
  pd.CopyData(d, 3);
  g = CGlyphs(w, pd);
}
method main(in float mode, out float r[12]) {
  if (mode == 1) g.SetPickedCB("0:cb");
  if (mode == 2) g.SetPickedCB("");
  w.Update();
}
)P";

// A global, because the exec function set below is a plain function pointer and its lambda can
// capture nothing.
int gCalls = 0;

TEST_F(VtkProgram, APickCallbackRunsAUnitUntilAnEmptyTextRemovesIt) {
  def_unittype* cb = void_unit(0, 0, circuit_);
  ASSERT_NE(cb, nullptr);
  cb->exec = [](def_unittype*) {
    ++gCalls;
    return 0;
  };
  vok_name_unit("cb", cb);
  int base = counter();
  def_unittype* u = prog(kPickCB);
  ASSERT_NE(u, nullptr);
  char name[32];
  std::snprintf(name, sizeof name, "vtkRender%d", base);
  def_unittype* w = find_unit_by_name(name, circuit_, -1);
  ASSERT_NE(w, nullptr);
  gCalls = 0;
  const int expected[] = {0, 1, 0};  // no callback, "0:cb", "" again
  for (int mode = 0; mode < 3; ++mode) {
    *vok_inp_cell(u, 0, 0) = static_cast<float>(mode);
    ASSERT_EQ(exec_unit(u), 0) << messages();
    // Cleared after the program has run, so only executions caused by the pick are counted.
    gCalls = 0;
    // The scene has a single actor, so each round raises exactly one event.
    ASSERT_EQ(pickAll(w->object), 1);
    EXPECT_EQ(gCalls, expected[mode]) << "mode " << mode << ": " << messages();
  }
}

// Main is run twice, with the render unit present and then removed. Each call that needs the
// engine has its own catch, so one refusal does not hide the next.
const char kGone[] = R"P(#import <vtk>
CRender w;
CPolyData pd;
CGlyphs g;
CCamera cam;
void init() {
  float d[6] = {0, 0, 0, 1, 1, 1};
  w = CRender(40, 30, "");
  pd = CPolyData();
  pd.SetData(d, 3);
  g = CGlyphs(w, pd);
  cam = CCamera(w);
}
method main(out float r[12]) {
  try { w.Update(); r[0] = 1; } catch ("badop") { r[0] = 2; }
  g.SetOpacity(0.5);
  cam.SetViewAngle(20);
  r[1] = cam.GetViewAngle();
  try { g = CGlyphs(w, pd); } catch ("badop") { r[2] = 1; }
}
)P";

TEST_F(VtkProgram, ARenderUnitRemovedBeforeTheProgramIsNoLongerTouched) {
  int base = counter();
  def_unittype* u = prog(kGone);
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(exec_unit(u), 0) << messages();
  EXPECT_EQ(results(u)[0], 1);
  char name[32];
  std::snprintf(name, sizeof name, "vtkRender%d", base);
  def_unittype* w = find_unit_by_name(name, circuit_, -1);
  ASSERT_NE(w, nullptr);
  // Taken before the unit is removed. Afterwards the test uses it only as the argument for the
  // free wrapper and does not look inside.
  void* engine = w->object;
  remove_unit(w);
  ASSERT_EQ(exec_unit(u), 0) << messages();
  // Update now throws "badop" (2), the camera object still keeps its angle of 20, and a new
  // CGlyphs on the lost engine is refused (1).
  EXPECT_EQ(results(u, 3), (std::vector<float>{2, 20, 1}));
  // Its destructor wrapper answers "badop" (reported here outside a program
  // call), and so does the program's own free when the program goes.
  auto freeRender = reinterpret_cast<void (*)(void*)>(dlsym(library(), "render_FREE_CRender"));
  ASSERT_NE(freeRender, nullptr);
  testing::internal::CaptureStderr();
  freeRender(engine);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("badop"), std::string::npos) << err;
  remove_unit(u);
}

// The second assignment replaces the first object, which must then be freed along with its render
// unit.
const char kFree[] = R"P(#import <vtk>
CRender w;
method main(out float r[12]) {
  w = CRender(40, 30, "");
  w = CRender(40, 30, "");
  r[0] = 1;
}
)P";

TEST_F(VtkProgram, FreeingACRenderRemovesItsUnit) {
  int base = counter();
  def_unittype* u = prog(kFree);
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(exec_unit(u), 0) << messages();
  char name[2][32];
  for (int k = 0; k < 2; ++k) std::snprintf(name[k], sizeof name[k], "vtkRender%d", base + k);
  // The first unit has to be gone while the program still exists, and the second must stay.
  EXPECT_EQ(find_unit_by_name(name[0], circuit_, -1), nullptr);
  EXPECT_NE(find_unit_by_name(name[1], circuit_, -1), nullptr);
  // The condition is never true, so the time limit alone ends this; window events still waiting
  // after the removal get handled here.
  pump([] { return false; }, 50);
}

}  // namespace
