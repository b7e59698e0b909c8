// Icon drawing on the recording back end, field geometry and pin colours,
// selection, queue order and grid snapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "canvas/annotations.h"
#include "canvas/draw.h"
#include "canvas/icon_boxes.h"
#include "canvas/icon_draw.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "model/install.h"
#include "shell/circuits.h"
#include "shell/startup.h"
#include "zel_test_util.h"

namespace {

using zt::HasPrim;
using zt::Prim;
using zt::Recorded;

class Canvas : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    ASSERT_NE(zt::LoadTestFolder(), nullptr);
    vok_script_clear();
    guSelectedIcon = nullptr;
    giPrefSnap = 0;
  }
  void TearDown() override {
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
    guSelectedIcon = nullptr;
  }
  static unitptr Probe(int x, int y) {
    vok_script_answer("Create_Unit*", "0=1 1=\"p\" 2=0 Ok");
    return icon_unit(x, y, "probe", nullptr, nullptr, nullptr, guRootIcon);
  }
  static unitptr Plain(int x, int y) {
    return icon_unit(x, y, nullptr, nullptr, nullptr, void_unit(0, 0, ZelWrappedUnit(guRootIcon)), guRootIcon);
  }
  static IconWindow* OpenCircuit() {
    IconWindow* w = &gasIconWdw[ZEL_WDW_CIRCUIT];
    if (w->id < 0) {
      w->visible = 0;
      UpdateWdw(w, 1);
    }
    return w;
  }
};

bool HasText(const std::vector<Prim>& v, const char* text) {
  for (const Prim& p : v)
    if (p.kind == VOK_PRIM_TEXT && p.text == text) return true;
  return false;
}

TEST_F(Canvas, ProbeIconOnTheRecordingBackEnd) {
  unitptr icon = Probe(100, 200);
  ASSERT_NE(icon, nullptr);
  IconWindow* w = OpenCircuit();
  ASSERT_GE(w->id, 0);
  ZelRedrawIconWdw(w);
  std::vector<Prim> v = Recorded(w->id);
  EXPECT_EQ(v.front().kind, VOK_PRIM_CLEAR);
  EXPECT_EQ(v.front().color, 13);
  // Tile with its rims, the button boxes in the frame colour, the pin bars of
  // the scalar fields (colour 3) centred in their slots, the two title lines.
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_RECTF, 12, {100, 200, 180, 280}));
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_LINE, 13, {110, 265, 110, 280}));
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_LINE, 13, {135, 200, 135, 210}));
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_RECTF, 3, {101, 237, 109, 242}));
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_RECTF, 3, {171, 237, 179, 242}));
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_TEXT, 0, {125, 248}, "probe"));
  EXPECT_TRUE(HasText(v, "unit"));
  for (const char* m : {"-", "m", "c", "x"}) EXPECT_TRUE(HasText(v, m)) << m;

  // Selected: tile 15, frames and marks in 17; highlighted too: 19.
  IconRecord* r = ZelIconRecord(icon);
  r->flags |= ZEL_ICON_SELECTED;
  ZelRedrawIconWdw(w);
  v = Recorded(w->id);
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_RECTF, 15, {100, 200, 180, 280}));
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_LINE, 17, {110, 265, 110, 280}));
  r->flags |= ZEL_ICON_HIGHLIGHTED;
  ZelRedrawIconWdw(w);
  EXPECT_TRUE(HasPrim(Recorded(w->id), VOK_PRIM_RECTF, 19, {100, 200, 180, 280}));
  r->flags = ZEL_ICON_SKIP;
  ZelRedrawIconWdw(w);
  v = Recorded(w->id);
  EXPECT_FALSE(HasText(v, "probe"));
  EXPECT_FALSE(HasPrim(v, VOK_PRIM_RECTF, 12, {100, 200, 180, 280}));
}

// An icon at (x, y) wrapping a unit with the given field descriptors.
unitptr WithFields(float x, float y, std::vector<std::string> ins, std::vector<std::string> outs) {
  std::vector<char*> in, out;
  for (std::string& d : ins) in.push_back(d.data());
  for (std::string& d : outs) out.push_back(d.data());
  unitptr w = primitive_unit3(static_cast<int>(in.size()), in.data(), static_cast<int>(out.size()), out.data(),
                              ZelWrappedUnit(guRootIcon));
  unitptr icon = icon_unit(0, 0, nullptr, nullptr, nullptr, w, guRootIcon);
  ZelSetIconPos(icon, x, y);
  return icon;
}

TEST_F(Canvas, FieldGeometry) {
  float x1, y1, x2, y2, p;
  unitptr lone = WithFields(100, 200, {}, {"s1"});
  EXPECT_EQ(getFieldGeom(lone, ZelWrappedUnit(lone)->inp ? ZelWrappedUnit(lone)->inp[0] : nullptr, &x1, &y1,
                         &x2, &y2, &p),
            0);
  ASSERT_EQ(getFieldGeom(lone, ZelWrappedUnit(lone)->out[0], &x1, &y1, &x2, &y2, &p), 1);
  EXPECT_FLOAT_EQ(p, 80);
  EXPECT_FLOAT_EQ(x1, 171.5f);
  EXPECT_FLOAT_EQ(x2, 179.5f);
  EXPECT_FLOAT_EQ((y1 + y2) / 2, 240);  // 40 below the top
  float cx, cy;
  ASSERT_EQ(getFieldPos(lone, ZelWrappedUnit(lone)->out[0], &cx, &cy), 1);
  EXPECT_FLOAT_EQ(cx, 175.5f);
  EXPECT_FLOAT_EQ(cy, 240);

  unitptr sixteen = WithFields(0, 0, std::vector<std::string>(16, "s1"), {});
  unitptr w16 = ZelWrappedUnit(sixteen);
  getFieldGeom(sixteen, w16->inp[0], &x1, &y1, &x2, &y2, &p);
  float top0 = y2, bottom0 = y1;
  EXPECT_FLOAT_EQ(p, 5);
  EXPECT_FLOAT_EQ(x1, 1.5f);
  EXPECT_FLOAT_EQ(x2, 9.5f);
  getFieldGeom(sixteen, w16->inp[1], &x1, &y1, &x2, &y2, &p);
  EXPECT_FLOAT_EQ(y2, bottom0);  // the bars touch
  EXPECT_FLOAT_EQ(top0, 80);

  // Twenty fields: bars of height 0.8 x pitch 4 on the recording back end.
  unitptr twenty = WithFields(300, 100, std::vector<std::string>(20, "i1"), {});
  IconWindow* w = OpenCircuit();
  ZelRedrawIconWdw(w);
  int bars = 0;
  for (const Prim& pr : Recorded(w->id))
    if (pr.kind == VOK_PRIM_RECTF && pr.color == 2 && pr.pts[0] == 301) {
      ++bars;
      EXPECT_LE(pr.pts[3] - pr.pts[1], 4);
    }
  EXPECT_EQ(bars, 20);
  (void)twenty;

  // With scale 2 an icon at 10.3 lies at 10.5.
  gfZelXScale = 2;
  float rx, ry;
  ZelGetIconPos(WithFields(10.3f, 0, {}, {}), &rx, &ry);
  gfZelXScale = 1;
  EXPECT_FLOAT_EQ(rx, 10.5f);
}

TEST_F(Canvas, FieldColours) {
  struct Case {
    const char* desc;
    int colour;
  } cases[] = {{"f1", 1}, {"i3", 2}, {"s2", 3}, {"c8", 4}, {"t20", 5}, {"v1", -5},
               {"<F>", 10001}, {"<I>", 10002}, {"<C>", 10004}, {"s2f1", 7}, {"", 0}};
  for (const Case& c : cases) {
    unitptr icon = WithFields(0, 0, {c.desc}, {});
    EXPECT_EQ(getFieldColor(ZelWrappedUnit(icon)->inp[0]), c.colour) << c.desc;
  }
  // Thirty pins of mixed types: a framed bar in colour 7.
  std::string mixed;
  for (int k = 0; k < 15; ++k) mixed += "s1i1";
  unitptr icon = WithFields(400, 300, {mixed}, {});
  EXPECT_EQ(ZelWrappedUnit(icon)->inp[0]->npins, 30);
  IconWindow* w = OpenCircuit();
  ZelRedrawIconWdw(w);
  std::vector<Prim> v = Recorded(w->id);
  bool filled = false, framed = false;
  for (const Prim& p : v) {
    if (p.kind == VOK_PRIM_RECTF && p.color == 7 && p.pts[0] == 401) filled = true;
    if (p.kind == VOK_PRIM_LINE && p.color == 1 && p.pts[0] == 402) framed = true;
  }
  EXPECT_TRUE(filled);
  EXPECT_TRUE(framed);
}

std::vector<unitptr> Queue(unitptr u) {
  std::vector<unitptr> q;
  for (unitptr s = u->first; s; s = s->next) q.push_back(s);
  return q;
}

TEST_F(Canvas, QueueOrderByPosition) {
  struct Case {
    float y;
    int index;  // where the new icon at x = 100 ends
  } cases[] = {{200, 2}, {400, 1}, {300, 2}};
  for (const Case& c : cases) {
    unitptr a = Plain(50, 300), b = Plain(200, 300), m = Plain(100, 300);
    RepositionLastIcon(guRootIcon);  // m between a and b
    ASSERT_EQ(Queue(guRootIcon), (std::vector<unitptr>{a, m, b}));
    unitptr n = Plain(100, c.y);
    RepositionLastIcon(guRootIcon);
    std::vector<unitptr> q = Queue(guRootIcon);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[c.index], n) << c.y;
    // The wrapped units stand in the same order.
    std::vector<unitptr> wq = Queue(ZelWrappedUnit(guRootIcon));
    for (size_t k = 0; k < q.size(); ++k) EXPECT_EQ(wq[k], ZelWrappedUnit(q[k])) << c.y << " " << k;
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
  }
}

// Icons moved one by one into the root, as the Load command's buffer
// replacement does, their wrapped units already in the root's wrapped queue:
// the order a run of ordered appends leaves must be the one single
// placements leave, for icons in order, at equal x, at equal positions and
// out of order, with a note unit standing in the queue.
TEST_F(Canvas, AppendsInARunKeepTheOrderOfSinglePlacements) {
  const std::vector<std::pair<int, int>> positions = {{0, 100},   {100, 300}, {100, 200}, {100, 200}, {200, 50},
                                                      {50, 0},    {300, 100}, {300, 500}, {400, 0},   {400, 0},
                                                      {-10, 10}, {500, 5},   {600, 5}};
  auto order = [&](bool in_run) {
    unitptr wrapped_root = ZelWrappedUnit(guRootIcon);
    unitptr from = Plain(-500, 0);
    std::vector<unitptr> icons;
    for (auto [x, y] : positions) {
      icons.push_back(icon_unit(x, y, nullptr, nullptr, nullptr, void_unit(0, 0, wrapped_root), from));
      RepositionLastIcon(from);
    }
    annotation_unit(guRootIcon);
    {
      std::unique_ptr<ZelOrderedAppends> run(in_run ? new ZelOrderedAppends : nullptr);
      for (unitptr s = from->first; s;) {
        unitptr next = s->next;
        vok_change_host0(s, guRootIcon);
        ZelChangeHostOfWrapped(ZelWrappedUnit(s), wrapped_root, 0);
        RepositionLastIcon(guRootIcon);
        s = next;
      }
    }
    // Positions in queue order, the wrapped queue by the icons' places.
    std::vector<std::string> q;
    std::vector<unitptr> root = Queue(guRootIcon);
    for (unitptr s : root) {
      float x, y;
      ZelIconPos(s, &x, &y);
      size_t k = std::find(icons.begin(), icons.end(), s) - icons.begin();
      q.push_back(isIconUnit(s) ? std::to_string(k) + "@" + std::to_string(int(x)) + "," + std::to_string(int(y))
                                : "note");
    }
    for (unitptr w : Queue(wrapped_root)) {
      size_t k = 0;
      while (k < icons.size() && ZelWrappedUnit(icons[k]) != w) ++k;
      q.push_back("w" + std::to_string(k));
    }
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
    return q;
  };
  std::vector<std::string> single = order(false), run = order(true);
  EXPECT_EQ(run, single);
  EXPECT_GE(single.size(), 2 * positions.size() + 3);
}

TEST_F(Canvas, DesignatedPrevIcon) {
  unitptr a = Plain(50, 300), m = Plain(100, 300);
  EXPECT_EQ(DesignatedPrevIcon(100, 300, guRootIcon), a);  // an equal position comes first
  EXPECT_EQ(DesignatedPrevIcon(100, 200, guRootIcon), m);
  EXPECT_EQ(DesignatedPrevIcon(10, 300, guRootIcon), nullptr);
}

TEST_F(Canvas, GridSnapping) {
  struct Case {
    float x, y, sx, sy;
  } cases[] = {{14.9f, 15.0f, 10, 20}, {-4, 0, 0, 0}, {-6, -14.9f, -10, -10},
               {-15, -16, -10, -20}, {104, 96, 100, 100}};
  unitptr icon = Plain(0, 0);
  giPrefSnap = 0;
  ZelSetIconPos(icon, 14.9f, 3);
  snapIcon(icon);
  float x, y;
  ZelIconPos(icon, &x, &y);
  EXPECT_FLOAT_EQ(x, 14.9f);  // no grid
  giPrefSnap = 10;
  for (const Case& c : cases) {
    ZelSetIconPos(icon, c.x, c.y);
    snapIcon(icon);
    ZelIconPos(icon, &x, &y);
    EXPECT_EQ(x, c.sx) << c.x;
    EXPECT_EQ(y, c.sy) << c.y;
  }
}

TEST_F(Canvas, RegionSelectionHasAnExclusiveRightEdge) {
  unitptr a = Plain(100, 100), b = Plain(300, 100);
  EXPECT_EQ(ZelSelectIconsInRegion(99, 99, 180, 181, guRootIcon), 0);  // right edge = x + 80
  EXPECT_EQ(guSelectedIcon, nullptr);
  EXPECT_EQ(ZelSelectIconsInRegion(99, 99, 181, 181, guRootIcon), 1);
  EXPECT_EQ(guSelectedIcon, a);
  EXPECT_TRUE(isSelected(a));
  EXPECT_FALSE(isSelected(b));
  EXPECT_EQ(ZelSelectIconsInRegion(100, 99, 181, 181, guRootIcon), 1);  // left edge exclusive too
  EXPECT_FALSE(isSelected(a));
  EXPECT_EQ(ZelSelectIconsInRegion(-1, -1, 99999, 99999, guRootIcon), 2);
  EXPECT_EQ(guSelectedIcon, b);  // the last in queue order
  EXPECT_EQ(ZelNumSelectedIcons(guRootIcon), 2);
  EXPECT_EQ(deselectSubIcons(0, guRootIcon, 0), 2);
  EXPECT_EQ(guSelectedIcon, nullptr);
  EXPECT_EQ(ZelNumSelectedIcons(guRootIcon), 0);
}

TEST_F(Canvas, SelectionToggleAndAltTabWrap) {
  unitptr a = Plain(100, 100), b = Plain(200, 100), c = Plain(300, 100);
  RepositionLastIcon(guRootIcon);
  // No selection: the first icon.
  ZelSelectNextIcon(guRootIcon);
  EXPECT_EQ(guSelectedIcon, a);
  ZelSelectNextIcon(guRootIcon);
  EXPECT_EQ(guSelectedIcon, b);
  EXPECT_FALSE(isSelected(a));
  ZelSelectNextIcon(guRootIcon);
  ZelSelectNextIcon(guRootIcon);  // from the last icon to the first
  EXPECT_EQ(guSelectedIcon, a);
  EXPECT_EQ(ZelNumSelectedIcons(guRootIcon), 1);
  ZelSelectPrevIcon(guRootIcon);  // backward from the first: the last
  EXPECT_EQ(guSelectedIcon, c);

  // Toggling: the first selected icon takes over when the current one is cleared.
  EXPECT_EQ(setIconSelected(a, 1, guRootIcon), 1);
  EXPECT_EQ(guSelectedIcon, a);
  EXPECT_EQ(setIconSelected(a, 1, guRootIcon), 1);
  EXPECT_EQ(guSelectedIcon, c);
  EXPECT_EQ(setIconSelected(b, 0, guRootIcon), 1);  // c deselected
  EXPECT_EQ(ZelFirstSelectedIcon(guRootIcon), b);
  EXPECT_EQ(toggleIconSelectState(ZelWrappedUnit(b)), 0);
  ZelDeselectAllSubicons(guRootIcon);
  EXPECT_EQ(guSelectedIcon, nullptr);
  EXPECT_EQ(ZelFirstSelectedIcon(guRootIcon), nullptr);
}

TEST_F(Canvas, CountsAndTopLevelIcon) {
  unitptr box = zt::MakeContainerIcon(guRootIcon, " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", {});
  ASSERT_NE(box, nullptr);
  unitptr inner = icon_unit(10, 10, nullptr, nullptr, nullptr, void_unit(0, 0, ZelWrappedUnit(box)), box);
  Plain(300, 100);
  EXPECT_EQ(getNumIconsInQueue(guRootIcon), 2);
  EXPECT_EQ(NumSubIcons(guRootIcon), 3);
  EXPECT_EQ(getTopLevelIcon(inner), inner);  // made without a type
}

TEST_F(Canvas, LockedCircuitIsHatched) {
  IconWindow* w = OpenCircuit();
  ZelMakeCircuitUnmodifyable(1);
  ZelRedrawIconWdw(w);
  ZelMakeCircuitUnmodifyable(0);
  std::vector<Prim> v = Recorded(w->id);
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v.front().kind, VOK_PRIM_CLEAR);
  EXPECT_EQ(v.front().color, 14);
  int hatch = 0;
  for (const Prim& p : v)
    if (p.kind == VOK_PRIM_LINE && p.color == 13) ++hatch;
  EXPECT_GT(hatch, 100);
  ZelRedrawIconWdw(w);
  EXPECT_EQ(Recorded(w->id).front().color, 13);
}

TEST_F(Canvas, IconOfAFolderBoxIsSqueezed) {
  unitptr box = zt::MakeContainerIcon(guRootIcon, " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", {});
  vok_script_answer("Create_Unit*", "0=1 1=\"p\" 2=0 Ok");
  unitptr icon = icon_unit(20, 300, "probe", nullptr, nullptr, nullptr, box);
  ASSERT_NE(icon, nullptr);
  IconWindow* w = &gasIconWdw[ZEL_WDW_MODULES];
  w->shown = box;
  if (w->id < 0) {
    w->visible = 0;
    UpdateWdw(w, 1);
  }
  ZelRedrawIconWdw(w);
  std::vector<Prim> v = Recorded(w->id);
  int s = static_cast<int>(giZelSqueezeDy * gfVokCurrentFontDy);
  ASSERT_GT(s, 0);
  // The tile is s shorter; the boxes of "=", "c" and "x" come down by s, "m" and the remove box go.
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_RECTF, 12, {20, 300, 100, 380 - s}));
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_LINE, 13, {30, 365 - s, 30, 380 - s}));  // "="
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_LINE, 13, {75, 365 - s, 75, 380 - s}));  // "c"
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_LINE, 13, {60, 365 - s, 60, 380 - s}));  // "x"
  EXPECT_FALSE(HasPrim(v, VOK_PRIM_LINE, 13, {45, 365 - s, 45, 380 - s}));  // "m"
  EXPECT_FALSE(HasPrim(v, VOK_PRIM_LINE, 13, {55, 300, 55, 310}));          // remove box
  EXPECT_TRUE(HasText(v, "probe"));
  for (const Prim& p : v) EXPECT_FALSE(p.kind == VOK_PRIM_TEXT && p.text.size() > 2 && p.text[0] == '-') << p.text;
  UpdateWdw(w, 0);
  w->shown = nullptr;
}

// Prototypes in rows from the top left of the Modules window, or of the
// compact layout's bottom strip; rows pressed together when they do not fit.
TEST_F(Canvas, IconBoxIsLaidOutInRows) {
  const int kept_modules = giModuleWdwOn;
  const IconWindow kept_m = gasIconWdw[ZEL_WDW_MODULES], kept_c = gasIconWdw[ZEL_WDW_CIRCUIT];
  gasIconWdw[ZEL_WDW_MODULES].w = 301, gasIconWdw[ZEL_WDW_MODULES].h = 540;
  gasIconWdw[ZEL_WDW_CIRCUIT].w = 1000, gasIconWdw[ZEL_WDW_CIRCUIT].h = 540;
  const float ih = 80 - giZelSqueezeDy * gfVokCurrentFontDy;
  ASSERT_LT(ih, 80.0f);
  struct Case {
    int modules_on, n, width;  // the window's width
    float dx;                  // column step
    int per_row;
    float top, last_y;  // y of the first and of the last icon
  } cases[] = {
      {1, 5, 301, 95, 3, 540 - ih - 15, 540 - ih - 15 - (ih + 15)},
      {1, 25, 301, 95, 3, 540 - ih - 15, 15},  // 9 rows pressed into the window
      {0, 20, 1000, 95, 10, 172 - ih - 15, 15},  // a strip of 172 holds one row
      {0, 25, 1000, 89, 11, 172 - ih - 15, 15},
      // Narrower than a column: one column still, pressed when the rows do not fit.
      {1, 3, 80, 95, 1, 540 - ih - 15, 540 - ih - 15 - 2 * (ih + 15)},
      {1, 10, 80, 95, 1, 540 - ih - 15, 15},
  };
  for (const Case& c : cases) {
    giModuleWdwOn = c.modules_on;
    gasIconWdw[c.modules_on ? ZEL_WDW_MODULES : ZEL_WDW_CIRCUIT].w = c.width;
    unitptr box = icon_unit(0, 0, nullptr, nullptr, nullptr, void_unit(0, 0, ROOT), guRootIcon);
    void_unit(0, 0, box);  // not an icon: skipped
    std::vector<unitptr> icons;
    for (int k = 0; k < c.n; ++k)
      icons.push_back(icon_unit(0, 0, nullptr, nullptr, nullptr, void_unit(0, 0, ROOT), box));
    EXPECT_EQ(ZelArrangeIcons(box), 0);
    float x, y, x1, y1;
    ZelIconPos(icons[0], &x, &y);
    EXPECT_EQ(x, 15);
    EXPECT_FLOAT_EQ(y, c.top) << c.n;
    ZelIconPos(icons[1], &x1, &y1);
    if (c.per_row > 1) {
      EXPECT_EQ(x1 - x, c.dx) << c.n;
      EXPECT_EQ(y1, y);
    }
    ZelIconPos(icons[static_cast<size_t>(c.per_row)], &x1, &y1);
    EXPECT_EQ(x1, 15) << c.n;  // the second row
    EXPECT_LT(y1, y);
    ZelIconPos(icons.back(), &x, &y);
    EXPECT_NEAR(y, c.last_y, 1e-3) << c.n;
    RemoveUnit(box);
  }
  // An empty box is left alone.
  unitptr empty = icon_unit(0, 0, nullptr, nullptr, nullptr, void_unit(0, 0, ROOT), guRootIcon);
  EXPECT_EQ(ZelArrangeIcons(empty), 0);
  RemoveUnit(empty);
  giModuleWdwOn = kept_modules;
  gasIconWdw[ZEL_WDW_MODULES] = kept_m;
  gasIconWdw[ZEL_WDW_CIRCUIT] = kept_c;
}

TEST_F(Canvas, WireShapeCutsItsCorners) {
  IconWindow* w = OpenCircuit();
  vok_winset(w->id);
  vok_record_reset(w->id);
  const float shape[3] = {50, 20, 10};
  ZelDrawWireShape(shape, 0, 0, 0, 100, 40);
  std::vector<Prim> v = Recorded(w->id);
  std::vector<int> path;
  std::vector<std::vector<int>> handles;
  for (const Prim& p : v) {
    if (p.kind == VOK_PRIM_LINE && p.color == 0) path.insert(path.end(), p.pts.begin(), p.pts.end());
    if (p.kind == VOK_PRIM_POINT) {
      EXPECT_EQ(p.color, 7);
      handles.push_back({p.pts[0], p.pts[1]});
    }
  }
  auto passes = [&](int x, int y) {
    for (size_t k = 0; k + 1 < path.size(); k += 2)
      if (path[k] == x && path[k + 1] == y) return true;
    return false;
  };
  // Corners cut by 4 units: 36 -> (40, 4) ... (40, 16) -> (44, 20) ... (56, 20) -> (60, 24) ... (60, 36) -> (64, 40).
  for (auto [x, y] : {std::pair{15, 0}, {35, 0}, {40, 4}, {40, 15}, {44, 20}, {55, 20}, {60, 24}, {60, 35}, {64, 40},
                      {85, 40}, {100, 40}})
    EXPECT_TRUE(passes(x, y) || passes(x + 1, y) || passes(x, y + 1)) << x << "," << y;
  EXPECT_EQ(handles, (std::vector<std::vector<int>>{{50, 20}, {40, 10}, {60, 30}}));

  // A short middle gets no centre handle; a destination within c of b ends at x2 - 15 and back.
  vok_record_reset(w->id);
  const float narrow[3] = {50, 20, 1};
  ZelDrawWireShape(narrow, 13, 0, 0, 53, 40);
  int points = 0;
  for (const Prim& p : Recorded(w->id))
    if (p.kind == VOK_PRIM_POINT) {
      ++points;
      EXPECT_EQ(p.color, 13);
      EXPECT_NE(p.pts[1], 20);
    }
  EXPECT_EQ(points, 2);
}

}  // namespace
