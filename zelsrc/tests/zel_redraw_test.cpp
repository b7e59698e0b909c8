// Partial redraw of the circuit window after a move, and frames that go
// around the icons they would cross (recording back end).
#include <gtest/gtest.h>

#include <vector>

#include "canvas/icon_draw.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "model/install.h"
#include "shell/circuits.h"
#include "zel_test_util.h"

namespace {

struct Prim {
  int kind, color;
  std::vector<int> pts;
};

std::vector<Prim> Recorded(int id) {
  std::vector<Prim> out;
  int n = vok_recorded_count(id);
  for (int i = 0; i < n; ++i) {
    vok_prim p;
    if (!vok_recorded_prim(id, i, &p)) break;
    out.push_back({p.kind, p.color, std::vector<int>(p.pts, p.pts + 2 * p.n)});
  }
  return out;
}

bool Has(const std::vector<Prim>& v, int kind, int colour, std::vector<int> pts) {
  for (const Prim& p : v)
    if (p.kind == kind && p.color == colour && p.pts == pts) return true;
  return false;
}

IconWindow* Circuit() {
  IconWindow* w = &gasIconWdw[ZEL_WDW_CIRCUIT];
  if (w->id < 0) {
    w->visible = 0;
    UpdateWdw(w, 1);
  }
  w->shown = guRootIcon;
  return w;
}

unitptr Plain(int x, int y) {
  return icon_unit(x, y, nullptr, nullptr, nullptr, void_unit(0, 0, ZelWrappedUnit(guRootIcon)), guRootIcon);
}

TEST(Redraw, AreaAroundAMovedIcon) {
  zt::SetUpEditor();
  IconWindow* w = Circuit();
  unitptr near_icon = Plain(200, 200);
  unitptr far_icon = Plain(600, 450);
  unitptr moved = Plain(250, 300);
  vok_record_reset(w->id);
  int area[4] = {200, 260, 200, 300};
  ZelRedrawAfterIconMove(moved, 200, 200, area, w);
  std::vector<Prim> v = Recorded(w->id);
  EXPECT_TRUE(Has(v, VOK_PRIM_RECTF, 13, {180, 180, 360, 400}));  // the area in the background colour
  EXPECT_TRUE(Has(v, VOK_PRIM_RECTF, 12, {200, 200, 280, 280}));  // the icon near it
  EXPECT_FALSE(Has(v, VOK_PRIM_RECTF, 12, {600, 450, 680, 530}));  // the far one is left alone
  ASSERT_TRUE(Has(v, VOK_PRIM_RECTF, 12, {250, 300, 330, 380}));
  // The moved icon comes last, on top.
  int last_tile = -1, near_tile = -1;
  for (size_t k = 0; k < v.size(); ++k) {
    if (v[k].kind == VOK_PRIM_RECTF && v[k].pts == std::vector<int>{250, 300, 330, 380}) last_tile = static_cast<int>(k);
    if (v[k].kind == VOK_PRIM_RECTF && v[k].pts == std::vector<int>{200, 200, 280, 280}) near_tile = static_cast<int>(k);
  }
  EXPECT_GT(last_tile, near_tile);

  // A locked circuit is repainted in 14.
  ZelMakeCircuitUnmodifyable(1);
  vok_record_reset(w->id);
  ZelRedrawArea(200, 200, 260, 300);
  EXPECT_TRUE(Has(Recorded(w->id), VOK_PRIM_RECTF, 14, {180, 180, 360, 400}));
  ZelMakeCircuitUnmodifyable(0);
  for (unitptr u : {near_icon, far_icon, moved}) RemoveUnit(u);
}

TEST(Redraw, FramesGoAroundIcons) {
  zt::SetUpEditor();
  IconWindow* w = Circuit();
  unitptr icon = Plain(100, 100);  // its square: 100..180 both ways
  vok_record_reset(w->id);
  vok_winset(w->id);
  ZelDrawNonintersectingFrame(1, 0, guRootIcon, 50, 150, 300, 400);
  std::vector<Prim> v = Recorded(w->id);
  EXPECT_TRUE(Has(v, VOK_PRIM_LINE, 1, {50, 150, 50, 400}));    // left side: clear of the icon
  EXPECT_TRUE(Has(v, VOK_PRIM_LINE, 1, {300, 150, 300, 400}));  // right side
  EXPECT_TRUE(Has(v, VOK_PRIM_LINE, 1, {50, 150, 100, 150}));   // bottom: ends at the icon's left edge
  EXPECT_TRUE(Has(v, VOK_PRIM_LINE, 1, {50, 400, 300, 400}));   // top
  // A frame whose bottom starts inside the icon begins at its right edge.
  vok_record_reset(w->id);
  ZelDrawNonintersectingFrame(1, 0, guRootIcon, 150, 120, 300, 400);
  v = Recorded(w->id);
  EXPECT_TRUE(Has(v, VOK_PRIM_LINE, 1, {180, 120, 300, 120}));
  EXPECT_TRUE(Has(v, VOK_PRIM_LINE, 1, {150, 180, 150, 400}));  // the left side starts above the icon
  RemoveUnit(icon);
}

}  // namespace
