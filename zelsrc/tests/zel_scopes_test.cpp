// Operand scopes: the rectangle from the operator's count and offset, the
// count read back from the icons inside, the edge under the pointer, drawing.
#include <gtest/gtest.h>

#include <vector>

#include "canvas/windows.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/scopes.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "zel_test_util.h"

namespace {

unitptr Plain(int x, int y) {
  return icon_unit(x, y, nullptr, nullptr, nullptr, void_unit(0, 0, ZelWrappedUnit(guRootIcon)), guRootIcon);
}

void Clear() {
  while (guRootIcon->last) RemoveUnit(guRootIcon->last);
}

TEST(Scopes, RectangleFromTheOperandCount) {
  zt::SetUpEditor();
  Clear();
  unitptr op = Plain(100, 50);
  Plain(200, 50);
  Plain(300, 50);
  ZelWrappedUnit(op)->nopnd = 2;
  ZelSetScope(op);
  ZelScope* sc = ZelScopeOf(op);
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(sc->left, 98);
  EXPECT_EQ(sc->right, 382);
  EXPECT_EQ(sc->bottom, 45);
  EXPECT_EQ(sc->top, 135);
  // The edges: within 4 units of the right edge between bottom and top.
  EXPECT_EQ(ZelSelectsScope(378, 100, op), 1);
  EXPECT_EQ(ZelSelectsScope(377, 100, op), 0);  // exactly 5 away
  EXPECT_EQ(ZelSelectsScope(100, 100, op), -1);
  EXPECT_EQ(ZelSelectsScope(380, 135, op), 0);
  // No operands: no record.
  ZelWrappedUnit(op)->nopnd = 0;
  ZelSetScope(op);
  EXPECT_EQ(ZelScopeOf(op), nullptr);
  EXPECT_EQ(ZelSelectsScope(380, 100, op), 0);
  Clear();

  // The icon before the first scope icon stands 3 units to its left.
  Plain(97, 50);
  op = Plain(100, 50);
  Plain(300, 50);
  ZelWrappedUnit(op)->nopnd = 1;
  ZelSetScope(op);
  EXPECT_EQ(ZelScopeOf(op)->left, 99);
  Clear();

  // Operands far to the right, with no icon after them, stay inside; the
  // left edge is selected within 4 units too.
  op = Plain(900, 50);
  Plain(1000, 50);
  Plain(1100, 50);
  ZelWrappedUnit(op)->nopnd = 2;
  ZelSetScope(op);
  EXPECT_EQ(ZelScopeOf(op)->right, 1182);
  int off = 0, count = 0;
  EXPECT_EQ(ZelQueryScope(&off, &count, op), 2);
  EXPECT_EQ(off, 1);
  ZelUpdateScopes(0, guRootIcon);
  EXPECT_EQ(ZelWrappedUnit(op)->nopnd, 2);
  EXPECT_EQ(ZelSelectsScope(902, 100, op), -1);
  EXPECT_EQ(ZelSelectsScope(903, 100, op), 0);
  Clear();
}

TEST(Scopes, CountReadBackIntoTheOperatorAndItsDialog) {
  zt::SetUpEditor();
  Clear();
  unitptr op = Plain(100, 50);
  Plain(200, 50);
  Plain(300, 50);
  ZelWrappedUnit(op)->nopnd = 2;
  IconRecord* r = ZelIconRecord(op);
  r->creation_dialog = makeQueryWdw("Create_Unit", " %1i %n%[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", 0);
  ZelSetScope(op);
  int off = 0, count = 0;
  EXPECT_EQ(ZelQueryScope(&off, &count, op), 2);
  // The right edge dragged left past the second operand.
  ZelScopeOf(op)->right = 350;
  ZelUpdateOperator(op);
  EXPECT_EQ(ZelWrappedUnit(op)->nopnd, 1);
  EXPECT_STREQ(ZelTextOfField(r->creation_dialog, 1), "1");
  EXPECT_EQ(*ZelValuePin(r->creation_dialog, 0, 0), 1);
  // Scopes of a container follow the operators again.
  ZelUpdateScopes(0, guRootIcon);
  EXPECT_EQ(ZelScopeOf(op)->right, 282);

  // Drawn as a dashed frame before the icon itself.
  IconWindow* w = &gasIconWdw[ZEL_WDW_CIRCUIT];
  if (w->id < 0) {
    w->visible = 0;
    UpdateWdw(w, 1);
  }
  w->shown = guRootIcon;
  vok_record_reset(w->id);
  ZelRedrawIconWdw(w);
  bool dashed_side = false;
  int n = vok_recorded_count(w->id);
  for (int i = 0; i < n; ++i) {
    vok_prim p;
    if (vok_recorded_prim(w->id, i, &p) && p.kind == VOK_PRIM_LINE && p.color == giScopeColor && p.n == 2 &&
        p.pts[0] == 98 && p.pts[1] == 45 && p.pts[2] == 98 && p.pts[3] == 135)
      dashed_side = true;
  }
  EXPECT_TRUE(dashed_side);
  Clear();
}

}  // namespace
