// Objects of class libraries in runtime windows (recording back end, no display):
// registration, redraws, removal with the program unit, the callback host.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "prog_test_util.h"

namespace {

// Primitives drawn since the window was last cleared, as "kind@x,y" texts.
std::vector<vok_prim> drawn(int id) {
  std::vector<vok_prim> v;
  vok_prim p;
  for (int i = 0; vok_recorded_prim(id, i, &p); ++i)
    if (p.kind != VOK_PRIM_CLEAR) v.push_back(p);
  return v;
}

int discsNear(int id, float x, float y) {
  vok_winset(id);
  int ix, iy;
  vok_dat_to_pix2i(&ix, &iy, x, y);
  int wh, ww;
  vok_getsize(&ww, &wh);
  int n = 0;
  for (const vok_prim& p : drawn(id)) {
    if (p.n < 1) continue;
    // recorded points are lower-left based; data pixels of vok_dat_to_pix2i are X's
    int px = p.pts[0], py = wh - 1 - p.pts[1];
    if (std::abs(px - ix) <= 5 && std::abs(py - iy) <= 5 && p.color == 2) ++n;
  }
  return n;
}

class ProgCallbacks : public progtest::CircuitTest {
 protected:
  static void SetUpTestSuite() { startRuntime(true); }
  void TearDown() override {
    CircuitTest::TearDown();
    for (int id : opened_) vok_winclose_id(id);
  }
  int window(const char* title) {
    int id = vok_find_window_from_title(title);
    if (id != VOK_NO_WINDOW) opened_.push_back(id);
    return id;
  }
  std::vector<int> opened_;
};

TEST_F(ProgCallbacks, ObjectsDrawInTheirWindowAndLeaveWithTheirUnit) {
  def_unittype* u = prog(
      "#import <vtest>\n"
      "Spot a; Spot b;\n"
      "void init() { a = Spot(\"VOK:spots 0 0 200 100\", 20, 30); b = Spot(\"spots\", 150, 70); }\n"
      "method main(in float x) { if (x > 0) { b = NULL; } a.redraw(); }\n");
  ASSERT_TRUE(u);
  int id = window("spots");
  ASSERT_NE(id, VOK_NO_WINDOW);
  vok_winset(id);
  int w, h;
  vok_getsize(&w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  // A redraw shows both objects over the cleared window.
  ASSERT_EQ(exec_unit(u), 0) << vok_errtext();
  EXPECT_EQ(discsNear(id, 20, 30), 1);
  EXPECT_EQ(discsNear(id, 150, 70), 1);
  // Freeing an object takes it out of the window.
  *static_cast<float*>(u->inp[0]->pins[0]->val) = 1;
  ASSERT_EQ(exec_unit(u), 0);
  EXPECT_EQ(discsNear(id, 20, 30), 1);
  EXPECT_EQ(discsNear(id, 150, 70), 0);
  // The window's own redraw shows the objects as well.
  vok_redraw_window(id);
  EXPECT_EQ(discsNear(id, 20, 30), 1);
  vok_redraw_cb_for("spots");
  EXPECT_EQ(discsNear(id, 20, 30), 1);
  // Removing the unit frees its objects; nothing is drawn any more.
  remove_unit(u);
  EXPECT_TRUE(drawn(id).empty());
  vok_redraw_window(id);
  EXPECT_TRUE(drawn(id).empty());
}

TEST_F(ProgCallbacks, ObjectsOverTheWindowOfAnotherUnit) {
  // A window that someone else opened and draws into.
  int other = vok_open_window(300, 0, 120, 80, "picture");
  opened_.push_back(other);
  static int exposed;
  exposed = 0;
  vok_set_expose_method(other, [](int id) {
    ++exposed;
    vok_winset(id);
    vok_color(1);
    vok_clear();
    vok_color(4);
    vok_rectfi(0, 0, 10, 10);
  });
  def_unittype* u = prog(
      "#import <vtest>\n"
      "Spot s;\n"
      "void init() { s = Spot(\"picture\", 60, 40); }\n"
      "method main() { s.redraw(); }\n");
  ASSERT_TRUE(u);
  EXPECT_EQ(window("picture"), other);  // no second window
  exposed = 0;
  ASSERT_EQ(exec_unit(u), 0) << vok_errtext();
  EXPECT_EQ(exposed, 1);  // the owner draws first
  EXPECT_EQ(discsNear(other, 60, 40), 1);
  std::vector<vok_prim> d = drawn(other);
  ASSERT_GE(d.size(), 2u);
  EXPECT_EQ(d.front().kind, VOK_PRIM_RECTF);  // the owner's drawing lies below the object
  remove_unit(u);
  EXPECT_EQ(discsNear(other, 60, 40), 0);
}

TEST_F(ProgCallbacks, CallbackHostAndUnregisteredObjects) {
  EXPECT_EQ(vok_get_cb_host(), ROOT);
  int dummy = 0;
  vok_rm_cb(&dummy);       // not registered: nothing happens
  vok_redraw_obj(&dummy);  // the same
  vok_redraw_cb_for("no such window");
  vok_allow_callback_for_window(VOK_NO_WINDOW);
  EXPECT_EQ(vok_add_cb("", nullptr, nullptr, &dummy), VOK_NO_WINDOW);
  EXPECT_EQ(vok_add_cb("x", nullptr, nullptr, nullptr), VOK_NO_WINDOW);
}

TEST_F(ProgCallbacks, UpdateHookRedrawsTheProgramsWindows) {
  def_unittype* u = prog(
      "#import <vtest>\n"
      "Spot s; Vec v;\n"
      "void init() { s = Spot(\"VOK:upd 0 0 100 100\", 50, 50); v = Vec(2); }\n"
      "method main() { v.set(0, 1); }\n");
  ASSERT_TRUE(u);
  int id = window("upd");
  ASSERT_NE(id, VOK_NO_WINDOW);
  vok_record_reset(id);
  EXPECT_TRUE(drawn(id).empty());
  ASSERT_EQ(exec_unit(u), 0) << vok_errtext();  // Vec.set calls its UPDATE_ hook
  EXPECT_EQ(discsNear(id, 50, 50), 1);
}

}  // namespace
