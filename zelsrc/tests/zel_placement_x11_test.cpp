// Window placement on the private display: where the windows that units
// open stand on the screen (XGetGeometry), the editor's command menu open.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "canvas/windows.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "shell/window_placement.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

struct Rect {
  int x, y, w, h;
};

class PlacementOnDisplay : public zt::EditorOnDisplayTest {
 protected:
  static void SetUpTestSuite() { StartEditor("placement", ""); }
  static void TearDownTestSuite() { StopEditor(); }
  void SetUp() override {
    icon_ = zt::MakeLabelledIcon("my|plot", 3);
    ZelSetIcon(icon_);
  }
  void TearDown() override {
    ZelSetIcon(nullptr);
    for (unitptr u : units_) remove_unit(u);
    RemoveUnit(icon_);
    ZelInitializeWindowPlacement();
  }
  // A unit window opened where the placement says; its place on the screen.
  Rect Open(const char* title, int w, int h, unitptr* unit = nullptr) {
    char spec[ZEL_WINDOW_PLACEMENT_MAX];
    zel_window_placement(spec, title, 0, 0, w, h);
    char name[400];
    int x = 0, y = 0;
    EXPECT_EQ(std::sscanf(spec, "%399s %d %d", name, &x, &y), 3) << spec;
    names_.push_back(name);
    unitptr u = primitive_unit(VOK_HOST, ROOT);
    winfo* wi = vok_init_window(name, 1, x, y, w, h, nullptr, 0, 0, 1, u);
    vok_end_draw(wi);
    zel_finish_window_placement(u);
    units_.push_back(u);
    if (unit) *unit = u;
    int id = vok_find_window_from_u(u);
    vok_winset(id);
    XSync(dpy, False);
    Pump(100);
    return ScreenRect(id);
  }
  static Rect ScreenRect(int id) {
    Window xw = vok_XWindow_of(id), root, child;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, b = 0, d = 0;
    XGetGeometry(dpy, xw, &root, &x, &y, &w, &h, &b, &d);
    XTranslateCoordinates(dpy, xw, root, 0, 0, &x, &y, &child);
    return {x, y, static_cast<int>(w), static_cast<int>(h)};
  }
  unitptr icon_ = nullptr;
  std::vector<unitptr> units_;
  std::vector<std::string> names_;
};

TEST_F(PlacementOnDisplay, BesideEachOtherWrappedAtTheEdge) {
  const int border = giVokWdwBorderwidth;
  ASSERT_GT(giZelLeftMargin, 0) << "the command menu is open";
  Rect a = Open("", 200, 100);
  EXPECT_EQ(names_[0], "VOK:my_plot-3");
  EXPECT_EQ(a.x, giZelLeftMargin) << "at the left margin, right of the menu";
  unitptr second = nullptr;
  Rect b = Open("b", 300, 60, &second);
  EXPECT_EQ(b.x, a.x + a.w + 2 * border);
  // Both end at the same line: y + height, the upper edge, as the runtime's
  // y runs upward from the screen's bottom.
  EXPECT_EQ(b.y, a.y);
  // Wider than what is left of the screen: a new row at the left margin,
  // its own height (with a title bar and border) below the last window's top.
  Rect c = Open("c", giVokScreenDx - b.x - b.w + 1, 50);
  EXPECT_EQ(c.x, a.x);
  EXPECT_EQ(c.y, b.y + giVokWdwBorderwidth + giVokWdwTitlebarwidth + c.h);
  // The second closed for good: its slot goes to the next, placed after
  // the last live window before it.
  remove_unit(second);
  units_.erase(units_.begin() + 1);
  vok_winset(vok_find_window_from_u(units_[0]));
  Rect d = Open("d", 100, 100);
  EXPECT_EQ(d.x, a.x + a.w + 2 * border);
  EXPECT_EQ(d.y, a.y);
}

}  // namespace
