// Frames and drawing of notes on the recording back end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "canvas/annotations.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "zel_test_util.h"

namespace {

using zt::HasPrim;
using zt::Prim;
using zt::Recorded;

int Count(const std::vector<Prim>& v, int kind) {
  int n = 0;
  for (const Prim& p : v) n += p.kind == kind;
  return n;
}

class NoteDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    vok_font(3);  // 6x13: cell 6 by 13, descent 2
    gfZelXScale = gfZelYScale = 1.0f;
    w = &gasIconWdw[ZEL_WDW_CIRCUIT];
    if (w->id < 0) {
      w->visible = 0;
      UpdateWdw(w, 1);
    }
    ASSERT_GE(w->id, 0);
    unit = annotation_unit(guRootIcon);
    rec = ZelAnnotationRecord(unit);
  }
  void TearDown() override {
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
    gfZelXScale = gfZelYScale = 1.0f;
  }
  int Add(int x, int y, uint32_t attr, const char* title) { return ZelAppendNote(rec, x, y, attr, title, ""); }
  std::vector<Prim> Draw() {
    vok_record_reset(w->id);
    exec_unit(unit);
    return Recorded(w->id);
  }
  IconWindow* w = nullptr;
  unitptr unit = nullptr;
  AnnotationRecord* rec = nullptr;
};

TEST_F(NoteDrawing, Frames) {
  struct Case {
    uint32_t attr;
    const char* title;
    int x0, y0, x1, y1, pointer, dir;
  } cases[] = {
      // right/horiz, short, bullet: text 16 + one cell right of the anchor
      {0x40, "Hi", 122, 193, 134, 206, 16, 1},
      // same as a point: direction negated
      {0x00, "Hi", 122, 193, 134, 206, 16, -1},
      // left/horiz, medium: ends 36 left of the anchor
      {0x12, "abcd", 100 - 36 - 24, 193, 100 - 36, 206, 36, -2},
      // center/horiz: no direction
      {0x41, "abcd", 88, 193, 112, 206, 16, 0},
      // right/below, long: the pointer grows by a line height; text below
      {0x64, "x", 106, 200 - 6 - 56 - 13 - 1, 112, 200 - 6 - 56 - 13 - 1 + 13, 56 + 13, 3},
      // center/above, short, two lines: above the anchor by the pointer and both lines
      {0x49, "ab\ncd", 94, 235, 106, 248, 16, 4},  // 200 - 6.5 + 16 + 2 * 13
      // right/below with no pointer still points one line down
      {0x204, "t", 106, 180, 112, 193, 13, -3},
      // center/horiz without pointer: p 0
      {0x201, "ab", 94, 193, 106, 206, 0, 0},
      // empty title: one line of width 0
      {0x200, "", 106, 193, 106, 206, 0, -1},
      // command note: measured from the text after the keyword
      {0x600, ">@COMMAND\nRUN 10", 106, 193, 142, 206, 0, -1},
  };
  for (const Case& c : cases) {
    realloc_annotation_var(0, rec);
    Add(100, 200, c.attr, c.title);
    int x0, y0, x1, y1, p;
    int dir = getAnnoteFrameOrBoundingBox(&x0, &y0, &x1, &y1, &p, 0, rec, nullptr);
    EXPECT_EQ(dir, c.dir) << c.title << " " << c.attr;
    EXPECT_EQ(x0, c.x0) << c.title << " " << c.attr;
    EXPECT_EQ(y0, c.y0) << c.title << " " << c.attr;
    EXPECT_EQ(x1, c.x1) << c.title << " " << c.attr;
    EXPECT_EQ(y1, c.y1) << c.title << " " << c.attr;
    EXPECT_EQ(p, c.pointer) << c.title << " " << c.attr;
  }
  // Doubled x scale: text widths count half in circuit units.
  gfZelXScale = 2.0f;
  realloc_annotation_var(0, rec);
  Add(100, 200, 0x41, "abcd");
  int x0, y0, x1, y1, p;
  getAnnoteFrameOrBoundingBox(&x0, &y0, &x1, &y1, &p, 0, rec, nullptr);
  EXPECT_EQ(x0, 94);
  EXPECT_EQ(x1, 106);
}

TEST_F(NoteDrawing, PointerNoteTileNoteAndCommandNote) {
  Add(100, 200, 0x40, "Hi");
  Add(300, 100, 0x600, "@COMMAND\nRUN 10");
  Add(200, 300, 0x201, "ab");
  Add(400, 400, 0x204, "t\nsecond");
  std::vector<Prim> v = Draw();
  if (::testing::Test::HasFailure()) zt::DumpPrims(v);
  // Bullet of radius 4, the pointer from its edge 0.9 of 16 long, the text.
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_CIRCLE, 0, {100, 200}));
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_LINE, 0, {104, 200, 118, 200}));
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_TEXT, 0, {122, 195}, "Hi"));
  // Command note: raised tile, play arrow, the lines after the keyword.
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_RECTF, 15, {290, 89, 346, 110}));
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_TEXT, 0, {306, 82}, "RUN 10"));
  EXPECT_FALSE(HasPrim(v, VOK_PRIM_CIRCLE, 0, {300, 100}));
  // Centred note without pointer: tile, no anchor.
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_RECTF, 15, {178, 289, 210, 310}));
  EXPECT_FALSE(HasPrim(v, VOK_PRIM_CIRCLE, 0, {200, 300}));
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_TEXT, 0, {194, 295}, "ab"));
  // Point anchor, pointer one line long downwards, two lines of text.
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_CIRCLE, 0, {400, 400}));
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_LINE, 0, {400, 399, 400, 387}));
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_TEXT, 0, {406, 382}, "t"));
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_TEXT, 0, {406, 369}, "second"));
  for (const Prim& p : v)
    if (p.kind == VOK_PRIM_CIRCLE) EXPECT_EQ(p.w, p.pts[0] == 100 ? 4 : 1);
  EXPECT_EQ(Count(v, VOK_PRIM_CIRCLE), 2);
}

TEST_F(NoteDrawing, SelectionAndHighlightColours) {
  int a = Add(100, 200, 0x40 | 0x80, "sel");
  int b = Add(200, 300, 0x201, "tile");
  std::vector<Prim> v = Draw();
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_TEXT, 7, {122, 195}, "sel"));
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_CIRCLE, 7, {100, 200}));
  rec->highlight = 1;
  vok_record_reset(w->id);
  setAnnotationHighlight(1, a, rec);
  setAnnotationHighlight(1, b, rec);
  v = Recorded(w->id);
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_TEXT, 1, {122, 195}, "sel"));  // a pointer note in the highlight colour
  EXPECT_TRUE(HasPrim(v, VOK_PRIM_RECTF, 19, {172, 289, 216, 310}));  // a highlighted tile
  EXPECT_EQ(rec->attr[a], 0x8c0u);
  vok_record_reset(w->id);
  setAnnotationHighlight(1, a, rec);  // already on: not drawn again
  EXPECT_EQ(vok_recorded_count(w->id), 0);
  setAnnotationHighlight(0, b, rec);
  EXPECT_TRUE(HasPrim(Recorded(w->id), VOK_PRIM_RECTF, 15, {172, 289, 216, 310}));
}

TEST_F(NoteDrawing, HitZones) {
  Add(100, 200, 0x40, "Hi");      // text 122..134 x 193..206
  Add(300, 300, 0x201, "tile");   // text 288..312 x 293..306
  int zone = 0;
  EXPECT_EQ(ZelAnnotationHit(128, 200, rec, &zone), 0);
  EXPECT_EQ(zone, 1);
  EXPECT_EQ(ZelAnnotationHit(122, 200, rec, &zone), -1);  // edges do not count
  EXPECT_EQ(ZelAnnotationHit(102, 202, rec, &zone), 0);
  EXPECT_EQ(zone, 2);
  EXPECT_EQ(ZelAnnotationHit(103, 203, rec, &zone), -1);  // 18 is not below 16
  EXPECT_EQ(ZelAnnotationHit(300, 300, rec, &zone), 1);
  EXPECT_EQ(zone, 1);
  EXPECT_EQ(ZelAnnotationHit(500, 500, rec, &zone), -1);
  EXPECT_EQ(zone, 0);
}

TEST_F(NoteDrawing, ContainerVariablesAreShownByValue) {
  const std::string end = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
  unitptr c = zt::MakeContainerIcon(guRootIcon, (" a %40t " + end).c_str(), {"gain"});
  unitptr dialog = ZelIconRecord(c)->user_dialog;
  VokOutStrCpy(dialog, 1, 0, "0.5");
  vok_set_widgets(dialog, -1);
  unitptr u = annotation_unit(c);
  ZelAppendNote(ZelAnnotationRecord(u), 100, 200, 0x40, "gain @gain", "");
  vok_record_reset(w->id);
  exec_unit(u);
  EXPECT_TRUE(HasPrim(Recorded(w->id), VOK_PRIM_TEXT, 0, {122, 195}, "gain 0.5"));
  EXPECT_STREQ(ZelAnnotationRecord(u)->title[0], "gain @gain");
}

}  // namespace
