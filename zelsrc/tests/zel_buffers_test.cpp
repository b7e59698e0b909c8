// The five circuit buffers: filled, switched, marked free; the lock of a
// by-reference circuit follows its buffer.
#include <gtest/gtest.h>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "model/install.h"
#include "shell/circuits.h"
#include "zel_test_util.h"

namespace {

unitptr PlainIn(unitptr root_icon, int x) {
  return icon_unit(x, 100, nullptr, nullptr, nullptr, void_unit(0, 0, ZelWrappedUnit(root_icon)), root_icon);
}

TEST(Buffers, FilledSwitchedAndMarked) {
  zt::SetUpEditor();
  unitptr icons[5];
  for (int n = 0; n < 5; ++n) {
    ZelSetCurrentCircuit(n);
    EXPECT_EQ(ZelGetCurrentCircuit(), n);
    EXPECT_EQ(guRootIcon, ZelGetRootIconOfCircuit(n));
    EXPECT_EQ(gasIconWdw[ZEL_WDW_CIRCUIT].shown, guRootIcon);
    EXPECT_EQ(ZelWrappedUnit(guRootIcon), guCircuitRoot);
    icons[n] = PlainIn(guRootIcon, 10 * n);
  }
  for (int n = 0; n < 5; ++n) {
    EXPECT_EQ(ZelGetCircuitOf(icons[n]), n);
    EXPECT_EQ(ZelGetRootIconOfCircuit(n)->first, icons[n]);
  }
  EXPECT_EQ(ZelGetCircuitOf(ZelWrappedUnit(icons[0])), -1);  // not an icon of any buffer

  // Switching clears the selection; switching to the current buffer keeps it.
  ZelSetCurrentCircuit(2);
  guSelectedIcon = icons[2];
  ZelSetCurrentCircuit(2);
  EXPECT_EQ(guSelectedIcon, icons[2]);
  ZelSetCurrentCircuit(3);
  EXPECT_EQ(guSelectedIcon, nullptr);

  // A container shown inside a buffer is shown again when the buffer returns.
  ZelSetCurrentCircuit(1);
  unitptr box = zt::MakeContainerIcon(guRootIcon, " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", {});
  gasIconWdw[ZEL_WDW_CIRCUIT].shown = box;
  ZelSetCurrentCircuit(4);
  EXPECT_EQ(gasIconWdw[ZEL_WDW_CIRCUIT].shown, ZelGetRootIconOfCircuit(4));
  ZelSetCurrentCircuit(1);
  EXPECT_EQ(gasIconWdw[ZEL_WDW_CIRCUIT].shown, box);
  gasIconWdw[ZEL_WDW_CIRCUIT].shown = guRootIcon;

  // Free marks: numbers above 4 count modulo 5; without asking a full buffer is marked.
  EXPECT_EQ(ZelMarkCircuitBufferAsFree(1, 7, 0), 1);
  EXPECT_EQ(gasCircuit[2].free_mark, 1);
  EXPECT_EQ(ZelMarkCircuitBufferAsFree(0, 2, 1), 1);
  EXPECT_EQ(gasCircuit[2].free_mark, 0);
  for (int n = 0; n < 5; ++n) {
    ZelSetCurrentCircuit(n);
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
  }
  EXPECT_EQ(ZelMarkCircuitBufferAsFree(1, 4, 1), 1);  // empty: no question
  EXPECT_EQ(gasCircuit[4].free_mark, 1);
  ZelMarkCircuitBufferAsFree(0, 4, 0);
  ZelSetCurrentCircuit(0);
}

TEST(Buffers, LockFollowsTheBuffer) {
  zt::SetUpEditor();
  ZelSetCurrentCircuit(0);
  // A by-reference circuit in buffer 3.
  ZelSetCurrentCircuit(3);
  ZelIconRecord(guRootIcon)->flags |= ZEL_ICON_BY_REFERENCE;
  ZelMakeCircuitUnmodifyable(1);
  ZelSetCurrentCircuit(0);
  EXPECT_EQ(gasCircuit[3].not_modifiable, 1);
  EXPECT_EQ(ZelCircuitIsNotModifyable(), 0);
  ZelSetCurrentCircuit(3);
  EXPECT_EQ(ZelCircuitIsNotModifyable(), 1);
  ZelIconRecord(guRootIcon)->flags &= ~ZEL_ICON_BY_REFERENCE;
  ZelSetCurrentCircuit(0);
  EXPECT_EQ(gasCircuit[3].not_modifiable, 0);
  EXPECT_EQ(ZelCircuitIsNotModifyable(), 0);
}

}  // namespace
