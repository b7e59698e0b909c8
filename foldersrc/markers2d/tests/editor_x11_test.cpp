// markers2d in the editor on the private display: a circuit of a window unit,
// three callback units and a program unit that imports markers2d and makes a
// marker set in the window; real pointer events from XTest create, move,
// adjust and delete markers, the callback units get the events, the window's
// pixels show the markers and arrows, and the markers come back after the
// circuit is saved and loaded again.
#include "m2d_editor_util.h"

namespace {

using m2dtest::Escaped;

// The program: a marker set in the window "markers" with one direction per
// marker (red arrows), yellow discs of size 20, the right-button toggle and a
// first marker at (60, 60) with the direction (15, 0). Its inputs set the
// mode and the size of new markers; its outputs show the set.
const char* kProgram =
    "#import <markers2d>\n"
    "marker_set m;\n"
    "void init() {\n"
    "  m = marker_set(\"markers\", \"%d%R%2I%5:3:20M%60:60:15:0P\", MODE_MOVE);\n"
    "  m.set_callbacks(\">press_cb\", \">drag_cb\", \"release_cb\");\n"
    "  check_gadgets_for(\"markers\");\n"
    "}\n"
    "method main(in float mode, in float size, out float n, out float shown, out float x0, out float dx0,\n"
    "            out float dy0) {\n"
    "  if (mode > 0 && mode != m.mode) m.set_mode((int)mode);\n"
    "  if (size > 0) m.set_size((int)size);\n"
    "  int k = m.num;\n"
    "  n = k;\n"
    "  shown = m.mode;\n"
    "  if (k > 0) { x0 = m.pos[0]; dx0 = m.dir[0]; dy0 = m.dir[1]; }\n"
    "}\n";

class MarkersInEditor : public m2dtest::M2dEditor {
 protected:
  static void SetUpTestSuite() { StartWithFolder("m2deditor"); }
  static void TearDownTestSuite() { Stop(); }

  // The circuit, left to right as a load orders it: the window first, so that
  // the program finds it.
  void Build() {
    Make("m2d_window", "Ok", 40, 40);
    press_ = Make("m2d_probe", "Ok", 140, 40, "press_cb");
    drag_ = Make("m2d_probe", "Ok", 240, 40, "drag_cb");
    release_ = Make("m2d_probe", "Ok", 340, 40, "release_cb");
    prog_ = Make("prog_unit", "0=\"" + Escaped(kProgram) + "\" Ok", 440, 40);
  }
  // After a load: the icons of the loaded circuit by their names.
  void Find() {
    press_ = drag_ = release_ = prog_ = nullptr;
    for (unitptr s = guRootIcon->first; s; s = s->next) {
      if (!isIconUnit(s)) continue;
      std::string n = ZelWrappedUnit(s)->name;
      if (n == "press_cb") press_ = s;
      if (n == "drag_cb") drag_ = s;
      if (n == "release_cb") release_ = s;
      if (vok_is_prog_unit(ZelWrappedUnit(s))) prog_ = s;
    }
    ASSERT_NE(press_, nullptr);
    ASSERT_NE(drag_, nullptr);
    ASSERT_NE(release_, nullptr);
    ASSERT_NE(prog_, nullptr);
  }

  // Runs the program with a mode (0: keep) and a size of new markers (0: keep).
  void Program(int mode, int size = 0) {
    In(prog_, 0) = static_cast<float>(mode);
    In(prog_, 1) = static_cast<float>(size);
    ASSERT_EQ(exec_unit(ZelWrappedUnit(prog_)), 0) << vok_errtext();
    In(prog_, 0) = 0;
    In(prog_, 1) = 0;
  }
  int Markers() {
    Program(0);
    return static_cast<int>(Out(prog_, 0));
  }

  unitptr press_ = nullptr, drag_ = nullptr, release_ = nullptr, prog_ = nullptr;
};

TEST_F(MarkersInEditor, MouseEditsMarkersThatSurviveSaveAndLoad) {
  Build();
  ASSERT_NE(prog_, nullptr);
  ASSERT_TRUE(Window());
  Pump();  // map and expose
  const unsigned yellow = vok_rgb_of_color(5), red = vok_rgb_of_color(2), black = vok_rgb_of_color(0);
  ASSERT_EQ(Markers(), 1);
  EXPECT_EQ(PixelAt(60, 65), yellow);  // the disc of the first marker
  EXPECT_TRUE(NearAt(46.5f, 60, red));  // its arrow from (45, 60) to (75, 60)
  EXPECT_EQ(PixelAt(120, 200), black);

  // Create: one marker per press, the press callback fed with the event.
  Program(M2D_MODE_CREATE);
  Click(150, 60);
  ASSERT_EQ(Markers(), 2);
  float bx, by;
  DataOf(150, 60, &bx, &by);
  EXPECT_EQ(Runs(press_), 1);
  EXPECT_EQ(Runs(release_), 1);
  EXPECT_EQ(In(press_, 0), 1.0f);  // the new marker's index
  EXPECT_EQ(In(press_, 1, 0), bx);
  EXPECT_EQ(In(press_, 1, 1), by);
  EXPECT_EQ(In(press_, 2, 0), 1.0f);  // button 1
  EXPECT_EQ(In(press_, 2, 2), 0.0f);
  EXPECT_EQ(Positions(press_), (std::vector<float>{60, 60, bx, by}));
  EXPECT_EQ(PixelAt(bx, by), yellow);

  // Move: picked 8 pixels beside a marker of size 20, dragged far beyond that.
  Program(M2D_MODE_MOVE);
  Drag(158, 60, 200, 120);
  ASSERT_EQ(Markers(), 2);
  float mx, my;
  DataOf(200, 120, &mx, &my);
  EXPECT_EQ(Runs(press_), 2);
  EXPECT_GE(Runs(drag_), 6);
  EXPECT_EQ(In(drag_, 0), 1.0f);
  EXPECT_EQ(Positions(drag_), (std::vector<float>{60, 60, mx, my}));
  EXPECT_EQ(PixelAt(mx, my), yellow);
  EXPECT_EQ(PixelAt(bx, by), black);

  // A marker of size 4: not picked 5 pixels away, picked 3 pixels away.
  Program(M2D_MODE_CREATE, 4);
  Click(60, 200);
  ASSERT_EQ(Markers(), 3);
  Program(M2D_MODE_MOVE);
  int pressed = Runs(press_);
  Click(65, 200);
  EXPECT_EQ(Runs(press_), pressed);
  Drag(63, 200, 63, 190, 2);
  EXPECT_EQ(Runs(press_), pressed + 1);
  EXPECT_EQ(In(drag_, 0), 2.0f);

  // Adjust: button 3 on the first marker toggles to adjust mode; its arrow's
  // end handle follows the pointer.
  Click(60, 179, 3);
  Program(0);
  EXPECT_EQ(Out(prog_, 1), static_cast<float>(M2D_MODE_ADJUST));
  int ex, ey, tx, ty;
  PixelOf(75, 60, &ex, &ey);
  Drag(ex, ey, ex + 15, ey - 20);
  float hx, hy;
  DataOf(ex + 15, ey - 20, &hx, &hy);
  Program(0);
  EXPECT_EQ(Out(prog_, 3), hx - 60);
  EXPECT_EQ(Out(prog_, 4), hy - 60);
  PixelOf(60 - (hx - 60) * 0.8f, 60 - (hy - 60) * 0.8f, &tx, &ty);
  EXPECT_TRUE(Near(tx, ty, red));  // the arrow's new start side

  // Delete: one marker per press, though the button is held over another.
  Program(M2D_MODE_DELETE);
  MoveTo(63, 190);
  Button(1, true);
  int px, py;
  PixelOf(mx, my, &px, &py);
  MoveTo(px, py);
  Button(1, false);
  ASSERT_EQ(Markers(), 2);
  EXPECT_EQ(Pixel(63, 190), black);
  EXPECT_EQ(PixelAt(mx, my), yellow);

  // Save, empty the circuit, load: the markers come back where they were.
  Program(M2D_MODE_MOVE);
  const std::string file = zt::TempDir("m2deditor") + "/markers.VOK";
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, file.c_str(), "W", 0), 1);
  ASSERT_EQ(ZelEmptyRootIcon(guRootIcon), 1);
  Pump();
  EXPECT_EQ(vok_find_window_from_title("markers"), VOK_NO_WINDOW);
  std::vector<char> spec(file.begin(), file.end());
  spec.resize(512, 0);
  char* request[21] = {spec.data()};
  ZelCmdLoad(request, 8);
  ASSERT_EQ(ZelLastLoadFailed(), 0);
  Find();
  ASSERT_TRUE(Window());
  Pump();
  ASSERT_EQ(Markers(), 2);
  EXPECT_EQ(Out(prog_, 1), static_cast<float>(M2D_MODE_MOVE));
  EXPECT_EQ(Out(prog_, 2), 60.0f);
  EXPECT_EQ(Out(prog_, 3), hx - 60);
  EXPECT_EQ(PixelAt(60, 55), yellow);
  EXPECT_EQ(PixelAt(mx, my), yellow);
  EXPECT_TRUE(Near(tx, ty, red));
  // The loaded set reacts to the mouse with its callbacks.
  int dragged = Runs(drag_);
  PixelOf(mx, my, &px, &py);
  Drag(px, py, px - 40, py + 30, 3);
  EXPECT_GT(Runs(drag_), dragged);
  EXPECT_EQ(PixelAt(mx, my), black);
}

}  // namespace
