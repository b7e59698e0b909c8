// Focus probes over an icon's hot zones register the zone's action.
#include <gtest/gtest.h>

#include "canvas/hot_zones.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "model/install.h"
#include "shell/circuits.h"
#include "canvas/events.h"
#include "zel_test_util.h"

namespace {

ZelAction Probe(unitptr icon, int x, int y, int code = ZEL_EV_PROBE) {
  static EditorEvent ev;
  ev = EditorEvent{};
  ev.code = code;
  ev.x = x;
  ev.y = y;
  ev.wdw = &gasIconWdw[ZEL_WDW_CIRCUIT];
  ZelSetCurrentEvent(&ev);
  ZelRegisterStickyAction(nullptr, nullptr);  // clears the registry
  adapt_icon_unit(icon);
  return ZelRegisteredAction();
}

TEST(HotZones, ZonesOfAnIconInTheCircuitWindow) {
  zt::SetUpEditor();
  ASSERT_NE(zt::LoadTestFolder(), nullptr);
  vok_script_answer("Create_Unit*", "0=1 1=\"p\" 2=0 Ok");
  unitptr icon = icon_unit(100, 200, "probe", nullptr, nullptr, nullptr, guRootIcon);
  ASSERT_NE(icon, nullptr);
  struct Case {
    int x, y;
    ZelAction action;
    const char* zone;
  } cases[] = {
      {150, 225, DragIconAction, "inner area"}, {117, 272, OpenIconAction, "= button"},
      {132, 272, ModifyIconAction, "m button"}, {140, 205, RemoveIconAction, "remove box"},
      {162, 272, FileIOAction, "c button"},     {147, 272, IconExecAction, "x button"},
      {125, 205, NoAction, "elsewhere on the icon"},
  };
  for (const Case& c : cases) EXPECT_EQ(Probe(icon, c.x, c.y), c.action) << c.zone;
  EXPECT_TRUE(ZelIconRecord(icon)->flags & ZEL_ICON_HIGHLIGHTED);
  EXPECT_EQ(guHighlightedIcon, icon);

  // Pins: a wire starts from the field under the pointer.
  EXPECT_EQ(Probe(icon, 105, 240), AttachWireAction);
  EXPECT_EQ(ZelLastFieldPick()->icon, icon);
  EXPECT_EQ(ZelLastFieldPick()->field, ZelWrappedUnit(icon)->inp[0]);
  EXPECT_EQ(Probe(icon, 175, 210), AttachWireAction);
  EXPECT_EQ(ZelLastFieldPick()->field, ZelWrappedUnit(icon)->out[0]);

  // Not modifiable: field information, no removal, no dragging.
  ZelMakeCircuitUnmodifyable(1);
  EXPECT_EQ(Probe(icon, 105, 240), FieldInfoAction);
  EXPECT_EQ(Probe(icon, 140, 205), NoAction);
  EXPECT_EQ(Probe(icon, 150, 225), NoAction);
  ZelMakeCircuitUnmodifyable(0);

  // Outside the icon nothing is claimed; the lost focus clears the highlight.
  EXPECT_EQ(Probe(icon, 300, 300), nullptr);
  EXPECT_EQ(Probe(icon, 300, 300, ZEL_EV_FOCUS_LOST), nullptr);
  EXPECT_FALSE(ZelIconRecord(icon)->flags & ZEL_ICON_HIGHLIGHTED);
  EXPECT_EQ(guHighlightedIcon, nullptr);

  // The circuit's own container claims area selection.
  EXPECT_EQ(Probe(guRootIcon, 300, 300), SelectAreaAction);
  RemoveUnit(icon);
}

TEST(HotZones, FieldSlotsAndPinInfoMode) {
  zt::SetUpEditor();
  unitptr w = primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_INP, VOK_SCALAR, 1, VOK_HOST, ZelWrappedUnit(guRootIcon));
  unitptr icon = icon_unit(0, 0, nullptr, nullptr, nullptr, w, guRootIcon);
  vok_field* f = nullptr;
  EXPECT_EQ(selectsField(&f, icon, 5, 79), ZelWrappedUnit(icon));
  ASSERT_EQ(ZelWrappedUnit(icon)->ninp, 2);
  EXPECT_EQ(f, ZelWrappedUnit(icon)->inp[0]);  // slots counted from the top
  EXPECT_EQ(selectsField(&f, icon, 5, 1), ZelWrappedUnit(icon));
  EXPECT_EQ(f, ZelWrappedUnit(icon)->inp[1]);
  EXPECT_EQ(selectsField(&f, icon, 75, 40), nullptr);  // no outputs
  EXPECT_EQ(selectsField(&f, icon, 0, 40), nullptr);   // strict bounds
  EXPECT_EQ(ZelSelectsIcon(80, 40), 0);
  EXPECT_EQ(ZelSelectsIcon(79, 79), 1);
  for (int k = 0; k < 3; ++k) ZelSetPinInfoMode(giDisplayFieldInfo + 1);
  EXPECT_EQ(giDisplayFieldInfo, 0);
  ZelSetPinInfoMode(5);
  EXPECT_EQ(giDisplayFieldInfo, 2);
  ZelSetPinInfoMode(0);
  RemoveUnit(icon);
}

TEST(HotZones, TheShownContainer) {
  zt::SetUpEditor();
  int dims[3] = {2, 1, 1};  // two input fields of one pin
  int none[1] = {0};
  unitptr c = void_unit1(dims, none, ZelWrappedUnit(guRootIcon));
  ASSERT_NE(c, nullptr);
  c->exec = vok_exec_void_unit;
  unitptr box = icon_unit(0, 0, nullptr, nullptr, nullptr, c, guRootIcon);
  IconWindow& w = gasIconWdw[ZEL_WDW_CIRCUIT];
  unitptr shown = w.shown;
  w.shown = box;
  // The bar of input field 0 lines the left edge near the top.
  EXPECT_EQ(Probe(box, 15, 400), StartWireFromContainerPinAction);
  vok_field* f = nullptr;
  EXPECT_EQ(ZelSelectsBoxField(&f, box, 15, 400), box);
  EXPECT_EQ(f, c->inp[0]);
  EXPECT_EQ(ZelSelectsBoxField(&f, box, 40, 400), nullptr);  // beside the narrowed bar
  EXPECT_EQ(Probe(box, 300, 300), SelectAreaAction);
  ZelMakeCircuitUnmodifyable(1);
  EXPECT_EQ(Probe(box, 15, 400), SelectAreaAction);
  ZelMakeCircuitUnmodifyable(0);
  // A class container closes on button 3.
  c->flags |= VOK_F_EXPORTS_METHODS;
  EXPECT_EQ(Probe(box, 300, 300), CloseIconAction);
  c->flags &= ~static_cast<uint64_t>(VOK_F_EXPORTS_METHODS);
  w.shown = shown;
  RemoveUnit(box);
}

}  // namespace
