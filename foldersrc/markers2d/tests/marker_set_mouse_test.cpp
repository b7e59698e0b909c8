// Drawing and mouse interaction of marker sets in a window of the recording
// back end: the interact function gets the events as the window would pass
// them, pixel coordinates with the origin at the top left.
#include <math.h>

#include <string>
#include <vector>

#include "m2d_test_util.h"
#include "markers2d_internal.h"

namespace {

using m2dtest::Args;
using m2dtest::messages;

// Names of the units that ran, in order. An exec function gets just its unit, so the record lives
// outside the fixture and SetUp has to empty it.
std::vector<std::string> g_runs;
int recordRun(def_unittype* u) {
  g_runs.push_back(u->name);
  return 0;
}
int g_updates = 0;
float g_lastAtUpdate[2] = {0, 0};
MarkerSet* g_watched = nullptr;
// Keeps the last marker's position as it is while the hook runs, so a test can tell a marker
// filled before the call from one filled after it. Without a watched set it just counts.
void onUpdate() {
  ++g_updates;
  if (g_watched && g_watched->base.num > 0) {
    g_lastAtUpdate[0] = g_watched->base.pos[2 * (g_watched->base.num - 1)];
    g_lastAtUpdate[1] = g_watched->base.pos[2 * (g_watched->base.num - 1) + 1];
  }
}

class MouseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { m2dtest::startRuntime(); }
  void SetUp() override {
    messages().clear();
    g_runs.clear();
    g_updates = 0;
    // The set watched by an earlier test has been freed, so its pointer must not reach the hook
    // again.
    g_watched = nullptr;
    ms_UPDATE_marker_set = onUpdate;
    circuit_ = void_unit(0, 0, ROOT);
    circuit_->exec = vok_exec_void_unit;
    // The callback lists refer to units by name, so these three must exist before an event
    // arrives. They share one exec function and differ in g_runs by their name.
    for (const char* n : {"down", "drag", "up"}) {
      def_unittype* u = primitive_unit(0, 0, circuit_);
      u->exec = recordRun;
      vok_name_unit(n, u);
    }
  }
  // A test that frees its set itself must null set_ or call make again, or the set would be freed
  // twice here.
  void TearDown() override {
    if (set_) ms_FREE_marker_set(set_);
    ms_UPDATE_marker_set = nullptr;
    remove_unit(circuit_);
  }
  // Makes the set in a 200 x 200 window, fills it and attaches the three lists. It overwrites
  // set_, so a test that calls it twice must free the first set before the second call.
  MarkerSet* make(const char* options, int mode, std::vector<float> pos = {}, std::vector<float> dir = {},
                  std::vector<float> dir2 = {}) {
    Args a;
    a.s("VOK:m2dmouse 0 0 200 200").s(options).i(mode);
    set_ = static_cast<MarkerSet*>(ms_marker_set(a.dims, a.argv));
    window_ = vok_find_window_from_title("m2dmouse");
    vok_winset(window_);
    if (!pos.empty()) {
      Args m;
      // An empty vector is passed as a null pointer, for which Args::a enters dimension 0: no
      // directions given.
      m.a(pos.data(), static_cast<int>(pos.size()))
          .a(dir.empty() ? nullptr : dir.data(), static_cast<int>(dir.size()))
          .a(dir2.empty() ? nullptr : dir2.data(), static_cast<int>(dir2.size()));
      ms_set_markers(m.dims, m.argv, set_);
    }
    Args c;
    c.s("down").s("drag").s("up");
    mb_set_callbacks(c.dims, c.argv, set_);
    // ms_set_markers has called the hook already; counting from 0 again leaves the tests with the
    // updates their own events cause.
    g_updates = 0;
    return set_;
  }
  // The pixel of a data point.
  static void pixel(float x, float y, int* px, int* py) { vok_dat_to_pix2i(px, py, x, y); }
  int event(int px, int py, int b1, int b2 = 0, int b3 = 0) {
    vok_winset(window_);
    int buttons[3] = {b1, b2, b3};
    return InteractMarkerSet(px, py, buttons, set_);
  }
  int at(float x, float y, int b1, int b3 = 0) {
    int px, py;
    // pixel takes no window argument, so the window has to be current before the conversion, not
    // just before the event.
    vok_winset(window_);
    pixel(x, y, &px, &py);
    return event(px, py, b1, 0, b3);
  }
  // No button is down. The result is 1 if this ends a press the set was following, otherwise 0.
  int release() { return event(0, 0, 0); }

  def_unittype* circuit_ = nullptr;
  MarkerSet* set_ = nullptr;
  int window_ = VOK_NO_WINDOW;
};

TEST_F(MouseTest, CreateMakesOneFilledMarkerPerPress) {
  MarkerSet* s = make("%d%d%7:3:15M", M2D_MODE_CREATE);
  g_watched = s;
  EXPECT_EQ(event(50, 60, 1), 1);
  ASSERT_EQ(s->base.num, 1);
  float x, y;
  vok_pix_to_dat2f(50, 60, &x, &y);
  EXPECT_EQ(s->base.pos[0], x);
  EXPECT_EQ(s->base.pos[1], y);
  EXPECT_EQ(g_updates, 1);
  EXPECT_EQ(g_lastAtUpdate[0], x);  // filled before the hook ran
  EXPECT_EQ(g_lastAtUpdate[1], y);
  EXPECT_EQ(s->dir[0], 0.0f);  // the first direction's length starts at 0
  EXPECT_EQ(s->dir2[1], 0.0f);
  EXPECT_EQ(s->colors[0], 7);
  EXPECT_EQ(s->symbols[0], 3);
  EXPECT_EQ(s->sizes[0], 15);
  EXPECT_EQ(s->base.index, 0);
  EXPECT_EQ(event(80, 60, 1), 0);  // held: no second marker
  EXPECT_EQ(s->base.num, 1);
  EXPECT_EQ(release(), 1);
  // No "drag" here: the held event at (80, 60) returned 0 and ran no list.
  EXPECT_EQ(g_runs, (std::vector<std::string>{"down", "up"}));
  EXPECT_EQ(release(), 0);
  // The release between presses is needed, since a held button makes one marker. One marker plus
  // eleven gives 12, which no longer fit the first ten places.
  for (int k = 0; k < 11; ++k) {
    event(10 + k, 10, 1);
    release();
  }
  EXPECT_EQ(s->base.num, 12);
  EXPECT_EQ(s->base.capacity, 20);  // grown by ten
}

TEST_F(MouseTest, DeleteRemovesOneMarkerPerPress) {
  MarkerSet* s = make(nullptr, M2D_MODE_DELETE, {50, 50, 52, 50, 150, 150});
  // x = 51 lies one unit from both markers at 50 and 52, so a delete that took all markers in
  // reach would leave one instead of two.
  EXPECT_EQ(at(51, 50, 1), 1);
  EXPECT_EQ(s->base.num, 2);
  EXPECT_EQ(s->base.index, -1);
  EXPECT_EQ(g_updates, 1);
  EXPECT_EQ(at(51, 50, 1), 1);  // still held
  EXPECT_EQ(s->base.num, 2);
  release();
  EXPECT_EQ(g_runs, (std::vector<std::string>{"down", "drag", "up"}));
  EXPECT_EQ(s->base.pos[2], 150.0f);  // the last marker moved down
  EXPECT_EQ(at(100, 100, 1), 0);     // nothing there
}

// Each pair of rows encloses a limit: size 20 is hit at 9 pixels and missed at 10, size 4 at 3 and
// 4. Toggling with the third button reaches further, for size 4 to 7 but not 8.
TEST_F(MouseTest, PickDistancesDependOnTheSymbolSize) {
  struct Case {
    int size;
    int dx;  // pixels right of the marker
    bool toggle;
    bool picked;
  } cases[] = {
      {20, 9, false, true}, {20, 10, false, false}, {4, 3, false, true}, {4, 4, false, false},
      {4, 7, true, true},   {4, 8, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " at " + std::to_string(c.dx) + (c.toggle ? " toggle" : ""));
    std::string options = "%R%2:8:" + std::to_string(c.size) + "M";
    MarkerSet* s = make(options.c_str(), M2D_MODE_MOVE, {100.5f, 100.5f});
    int px, py;
    pixel(100.5f, 100.5f, &px, &py);
    if (c.toggle) {
      EXPECT_EQ(event(px + c.dx, py, 0, 0, 1), c.picked ? 1 : 0);
      EXPECT_EQ(s->base.mode, c.picked ? M2D_MODE_ADJUST : M2D_MODE_MOVE);
    } else {
      EXPECT_EQ(event(px + c.dx, py, 1), c.picked ? 1 : 0);
      EXPECT_EQ(s->base.selected, c.picked ? 1 : 0);
    }
    release();
    ms_FREE_marker_set(s);
    // The set is gone; without this TearDown would free the last one again.
    set_ = nullptr;
  }
}

// Coordinates ending in .5 survive the way to a pixel and back unchanged, so the positions can be
// compared exactly.
TEST_F(MouseTest, DragKeepsItsMarkerBeyondThePickDistance) {
  MarkerSet* s = make(nullptr, M2D_MODE_MOVE, {100.5f, 100.5f, 40.5f, 40.5f});
  EXPECT_EQ(at(100.5f, 100.5f, 1), 1);
  EXPECT_EQ(at(160.5f, 30.5f, 1), 1);
  EXPECT_EQ(s->base.pos[0], 160.5f);
  EXPECT_EQ(s->base.pos[1], 30.5f);
  EXPECT_EQ(at(40.5f, 40.5f, 1), 1);  // over the other marker: still the first
  EXPECT_EQ(s->base.pos[0], 40.5f);
  EXPECT_EQ(s->base.index, 0);
  EXPECT_EQ(release(), 1);
  // Three events with the button down give one "down" but three "drag", so the pressing event
  // counts as a drag too.
  EXPECT_EQ(g_runs, (std::vector<std::string>{"down", "drag", "drag", "drag", "up"}));
  EXPECT_EQ(s->base.but1, 1);
  EXPECT_EQ(g_updates, 0);  // moves change no count
}

// The modes differ on a miss: move mode forgets the press and its release gives 0, while adjust
// mode follows it, so "down" and "up" run although the press itself returned 0.
TEST_F(MouseTest, EmptySpotInMoveAndAdjustMode) {
  MarkerSet* s = make("%d", M2D_MODE_MOVE, {100, 100}, {10, 0});
  EXPECT_EQ(at(30, 30, 1), 0);
  EXPECT_EQ(release(), 0);
  EXPECT_TRUE(g_runs.empty());
  Args a;
  a.i(M2D_MODE_ADJUST);
  ms_set_mode(a.dims, a.argv, s);
  EXPECT_EQ(at(30, 30, 1), 0);
  EXPECT_EQ(release(), 1);
  EXPECT_EQ(g_runs, (std::vector<std::string>{"down", "up"}));
}

TEST_F(MouseTest, AdjustSetsTheDirectionFromThePointer) {
  // Not anchored, data units: the start handle gives the opposite of the offset.
  MarkerSet* s = make("%D", M2D_MODE_ADJUST, {100.5f, 100.5f}, {20, 0}, {0, 10});
  EXPECT_EQ(at(80.5f, 100.5f, 1), 1);  // on the start handle
  // The offset from the marker is (70.5 - 100.5, 90.5 - 100.5) = (-30, -10), and its opposite is
  // the new direction (30, 10).
  EXPECT_EQ(at(70.5f, 90.5f, 1), 1);
  EXPECT_NEAR(s->dir[0], 30, 1e-4);
  EXPECT_NEAR(s->dir[1], 10, 1e-4);
  // The second direction turned with it and kept its length 10.
  EXPECT_NEAR(s->dir2[0], -10 * 10 / sqrtf(1000), 1e-4);
  // Perpendicular to (30, 10) is (-10, 30) with length sqrt(1000); scaled to length 10 that is
  // about (-3.16, 9.49).
  EXPECT_NEAR(s->dir2[1], 30 * 10 / sqrtf(1000), 1e-4);
  EXPECT_EQ(s->base.selected, 1);
  release();
  EXPECT_EQ(s->base.selected, 0);
  // Anchored: only the end handle, and the vector runs to the pointer.
  ms_FREE_marker_set(s);
  s = make("%N%d", M2D_MODE_ADJUST, {100.5f, 100.5f}, {20, 0});
  EXPECT_EQ(at(80.5f, 100.5f, 1), 0);  // no start handle there
  // Adjust mode follows a missed press as well, so it must end before the next press can pick the
  // end handle.
  release();
  EXPECT_EQ(at(120.5f, 100.5f, 1), 1);
  EXPECT_EQ(at(130.5f, 120.5f, 1), 1);
  EXPECT_NEAR(s->dir[0], 30, 1e-4);
  EXPECT_NEAR(s->dir[1], 20, 1e-4);
}

TEST_F(MouseTest, GridMoveStaysInsideTheImage) {
  // A 200 x 200 window showing a 100 x 100 image: x max = y max = 99.
  MarkerSet* s = make("%2A%D", M2D_MODE_MOVE, {10, 10}, {5, 0}, {0, 5});
  EXPECT_EQ(at(10.5f, 10.5f, 1), 1);
  EXPECT_EQ(s->xmax, 99.0f);
  EXPECT_EQ(s->base.pos[0], 10.0f);  // floored
  // The refused step returns 0 and leaves the position, but the drag goes on: the next event moves
  // the marker, as 6 - 5 = 1 is inside.
  EXPECT_EQ(at(3.5f, 10.5f, 1), 0);   // 3 - 5 would leave the image
  EXPECT_EQ(s->base.pos[0], 10.0f);
  EXPECT_EQ(at(6.7f, 12.2f, 1), 1);
  EXPECT_EQ(s->base.pos[0], 6.0f);
  EXPECT_EQ(s->base.pos[1], 12.0f);
  release();
}

// The pointer is exactly on the marker, so a result of 0 comes from the mode or the enabled field
// and not from a miss.
TEST_F(MouseTest, PassiveAndDisabledSetsIgnoreTheMouse) {
  MarkerSet* s = make(nullptr, M2D_MODE_PASSIVE, {100, 100});
  EXPECT_EQ(at(100, 100, 1), 0);
  s->base.mode = M2D_MODE_MOVE;
  s->base.enabled = 0;
  EXPECT_EQ(at(100, 100, 1), 0);
  EXPECT_TRUE(g_runs.empty());
}

// ---- drawing ----------------------------------------------------------------------

struct Drawn {
  int lines = 0, byColor[256] = {};
};

// Counts the recorded primitives of a window until the recorder has no more. Clears are not
// drawing, and colours outside 0 to 255 are left out of byColor to stay within the array.
Drawn drawn(int id) {
  Drawn d;
  vok_prim p;
  for (int i = 0; vok_recorded_prim(id, i, &p); ++i) {
    if (p.kind == VOK_PRIM_CLEAR) continue;
    if (p.kind == VOK_PRIM_LINE) ++d.lines;
    if (p.color >= 0 && p.color < 256) ++d.byColor[p.color];
  }
  return d;
}

TEST_F(MouseTest, DrawingShowsMarkersArrowsAndBoxes) {
  MarkerSet* s = make("%D%B%5:3:11M", M2D_MODE_MOVE, {100, 100}, {20, 0}, {0, 10});
  vok_record_reset(window_);
  m2d::DrawMarkerSet(s);
  Drawn move = drawn(window_);
  EXPECT_GT(move.byColor[5], 0);  // marker, box and arrows in the marker's colour
  // 7 is the default adjust colour, which must not show in move mode.
  EXPECT_EQ(move.byColor[7], 0);
  EXPECT_GE(move.lines, 3);
  vok_record_reset(window_);
  Args a;
  a.i(M2D_MODE_ADJUST);
  ms_set_mode(a.dims, a.argv, s);
  // Drops whatever the mode change itself recorded, so that the counts come from the one draw call
  // below.
  vok_record_reset(window_);
  m2d::DrawMarkerSet(s);
  Drawn adjust = drawn(window_);
  EXPECT_GT(adjust.byColor[7], 0);  // the adjust colours
  // Without show directions and outside adjust mode: the box, no arrows.
  ms_FREE_marker_set(s);
  s = make("%D%B%I%5M", M2D_MODE_MOVE, {100, 100}, {20, 0}, {0, 10});
  vok_record_reset(window_);
  m2d::DrawMarkerSet(s);
  Drawn box = drawn(window_);
  EXPECT_LT(box.lines, move.lines);
  EXPECT_GT(box.lines, 0);
  // Disabled: nothing.
  s->base.enabled = 0;
  vok_record_reset(window_);
  m2d::DrawMarkerSet(s);
  EXPECT_EQ(drawn(window_).lines, 0);
}

// Offsets (3, 4) and (6, 8) give 5 and 10. The first function takes a pixel and a data point, the
// second two data points, and both need the window that make opens.
TEST_F(MouseTest, PixelDistances) {
  make(nullptr, M2D_MODE_MOVE);
  int px, py;
  pixel(50, 50, &px, &py);
  EXPECT_FLOAT_EQ(vokPixelDist2(px + 3, py + 4, 50, 50), 5.0f);
  EXPECT_FLOAT_EQ(vokPixelDist(50, 50, 56, 58), 10.0f);
}

}  // namespace
