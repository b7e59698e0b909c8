// Window placement for the units that open windows: the window
// specification, the name from a blank title, and the place after the
// current circuit's most recent unit window with the row's wrap at the
// screen's edge.
#include <gtest/gtest.h>

#include <string>

#include "model/icons.h"
#include "shell/circuits.h"
#include "shell/window_placement.h"
#include "zel_test_util.h"

namespace {

class Placement : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    saved_ = {giVokScreenDx, giVokWdwBorderwidth, giVokWdwTitlebarwidth};
    giVokScreenDx = 1000;
    giVokWdwBorderwidth = 4;
    giVokWdwTitlebarwidth = 20;
    ZelInitializeWindowPlacement();
    icon_ = zt::MakeLabelledIcon("my|plot", 3);
    ZelSetIcon(icon_);
  }
  void TearDown() override {
    ZelSetIcon(nullptr);
    for (unitptr u : units_) remove_unit(u);
    RemoveUnit(icon_);
    giVokScreenDx = saved_[0];
    giVokWdwBorderwidth = saved_[1];
    giVokWdwTitlebarwidth = saved_[2];
  }
  std::string Place(const char* title, int x, int y, int w, int h) {
    char buf[ZEL_WINDOW_PLACEMENT_MAX];
    EXPECT_EQ(zel_window_placement(buf, title, x, y, w, h), buf);
    return buf;
  }
  // A unit with a window opened where the given placement says, recorded as
  // the circuit's most recent window.
  unitptr Open(const std::string& spec, int w, int h) {
    char name[400];
    int x = 0, y = 0;
    EXPECT_GE(std::sscanf(spec.c_str(), "%399s %d %d", name, &x, &y), 3) << spec;
    unitptr u = primitive_unit(VOK_HOST, ROOT);
    winfo* wi = vok_init_window(name, 1, x, y, w, h, nullptr, 0, 0, 1, u);
    vok_end_draw(wi);
    zel_finish_window_placement(u);
    units_.push_back(u);
    return u;
  }
  unitptr icon_ = nullptr;
  std::vector<unitptr> units_;
  std::vector<int> saved_;
};

TEST_F(Placement, SpecificationTexts) {
  struct Case {
    const char* title;
    int x, y, w, h;
    const char* expect;
  } cases[] = {
      {"my window", 10, 20, 30, 40, "VOK:my~window 10 20 30 40"},
      {"plain", 10, 20, 30, 0, "VOK:plain 10 20 30"},
      {"  ", 5, 6, 70, 80, "VOK:my_plot-3 5 6 70 80"},
      {"", 5, 0, 70, 0, "VOK:my_plot-3 5 0 70"},
      {"tab\there", 1, 2, 3, 4, "VOK:tab~here 1 2 3 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(Place(c.title, c.x, c.y, c.w, c.h), c.expect) << c.title;
  std::string longTitle(400, 'x');
  EXPECT_EQ(Place(longTitle.c_str(), 1, 1, 1, 1), "VOK:" + std::string(300, 'x') + " 1 1 1 1");
  EXPECT_EQ(giWindowPlacementNeedsFinish, 1);
}

TEST_F(Placement, BesideTheMostRecentWindowWithWrap) {
  // No window yet and no command menu: at the left, on the bottom line.
  std::string first = Place("a", 0, 0, 200, 100);
  EXPECT_EQ(first, "VOK:a 8 0 200 100");
  unitptr a = Open(first, 200, 100);
  vok_winset(vok_find_window_from_u(a));
  // The second beside the first, both ending at the same line.
  std::string second = Place("b", 0, 0, 300, 60);
  EXPECT_EQ(second, "VOK:b 216 40 300 60");
  unitptr b = Open(second, 300, 60);
  vok_winset(vok_find_window_from_u(b));
  // Past the right edge of the screen: a new row at the left margin.
  std::string third = Place("c", 0, 0, 600, 50);
  EXPECT_EQ(third, "VOK:c 8 " + std::to_string(40 + 60 - 50 - (4 + 20 + 50)) + " 600 50");
  // A window closed for good frees its place in the list.
  remove_unit(b);
  units_.pop_back();
  vok_winset(vok_find_window_from_u(a));
  EXPECT_EQ(Place("d", 0, 0, 100, 100), "VOK:d 216 0 100 100");
  // A given place is taken as it is.
  EXPECT_EQ(Place("e", 0, 7, 100, 100), "VOK:e 0 7 100 100");
}

TEST_F(Placement, AnIconsOwnWindowKeepsItsPlace) {
  unitptr own = primitive_unit(VOK_HOST, ROOT);
  winfo* wi = vok_init_window("own", 1, 123, 45, 50, 50, nullptr, 0, 0, 1, own);
  vok_end_draw(wi);
  IconRecord* r = ZelIconRecord(icon_);
  unitptr wrapped = r->wrapped;
  r->wrapped = own;
  EXPECT_EQ(Place("again", 0, 0, 50, 50), "VOK:again 123 45 50 50");
  EXPECT_EQ(Place("again", 9, 0, 50, 50), "VOK:again 9 0 50 50");
  r->wrapped = wrapped;
  remove_unit(own);
}

TEST_F(Placement, EachCircuitBufferHasItsOwnRow) {
  // Slots without a window hold the runtime's "no window".
  for (auto& list : gaiRecentWdw)
    for (int k = 1; k < ZEL_RECENT_WINDOWS; ++k) ASSERT_EQ(list[k], VOK_NO_WINDOW);
  unitptr a = Open(Place("a", 0, 0, 200, 100), 200, 100);
  vok_winset(vok_find_window_from_u(a));
  EXPECT_EQ(Place("b", 0, 0, 300, 60), "VOK:b 216 40 300 60");
  // Another buffer starts its own row; back in the first, its row goes on.
  ZelSetCurrentCircuit(1);
  EXPECT_EQ(Place("c", 0, 0, 300, 60), "VOK:c 8 0 300 60");
  ZelSetCurrentCircuit(0);
  vok_winset(vok_find_window_from_u(a));
  EXPECT_EQ(Place("d", 0, 0, 300, 60), "VOK:d 216 40 300 60");
  EXPECT_EQ(gaiRecentWdw[1][1], VOK_NO_WINDOW);
}

}  // namespace
