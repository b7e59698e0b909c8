// The editor on the private display, driven with real pointer events: a
// prototype dragged from the Modules window becomes an icon, the rubber band
// selects, a drag from an output to an input makes a wire, and dragging a
// wire's bend changes its shape.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "canvas/draw.h"
#include "canvas/hot_zones.h"
#include "canvas/icon_draw.h"
#include "canvas/selection.h"
#include "canvas/wire_draw.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/icons.h"
#include "model/wires.h"
#include "shell/circuits.h"
#include "canvas/events.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

class PointerActions : public zt::EditorOnDisplayTest {
 protected:
  static void SetUpTestSuite() {
    StartEditor("pointer", "-ModuleWdwOn 1\n");
    ASSERT_EQ(ZelAddDynamicFolder(ZEL_TESTFOLDER, "ztest"), 1);
    guRootIcon->adapt = adapt_icon_unit;
  }
  static void TearDownTestSuite() { StopEditor(); }

  void TearDown() override {
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
    ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
    Pump();
  }

  static void Button(bool down) { down ? Press() : Release(); }

  // An icon of the test folder in the displayed circuit from a scripted creation dialog.
  static unitptr Make(const char* type, int x, int y, const char* answer) {
    vok_script_answer("Create_Unit*", answer);
    unitptr icon = icon_unit(x, y, type, nullptr, nullptr, nullptr, guRootIcon);
    EXPECT_NE(icon, nullptr);
    if (icon) icon->adapt = adapt_icon_unit;
    return icon;
  }
  static unitptr Pins(int x, int y, int nin, int nout) {
    std::string a = "0=" + std::to_string(nin) + " 1=" + std::to_string(nout) + " 2=3 3=3 4=0 5=0 Ok";
    return Make("pins", x, y, a.c_str());
  }
  static void Redraw() {
    ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
    Pump();
  }
  // A wire from a at (100, 300) to b at (400, 300) with its middle run at
  // height 200 between verticals 100 apart.
  static unitptr BentWire(unitptr* a, unitptr* b) {
    *a = Pins(100, 300, 0, 1);
    *b = Pins(400, 300, 1, 0);
    unitptr w = wire_unit(*a, *b, ZelWrappedUnit(*a)->out[0], ZelWrappedUnit(*b)->inp[0], 0, 2, guRootIcon);
    if (WireRecord* r = ZelWireRecord(w)) {
      r->shape->y = 200;
      r->shape->offset = 50;
    }
    Redraw();
    return w;
  }
  static bool Selected(unitptr icon) { return (ZelIconRecord(icon)->flags & ZEL_ICON_SELECTED) != 0; }
  static unitptr OnlyWire() {
    unitptr found = nullptr;
    for (unitptr s = guRootIcon->first; s; s = s->next)
      if (isWireUnit(s)) {
        EXPECT_EQ(found, nullptr) << "more than one wire";
        found = s;
      }
    return found;
  }
};

// The Modules window as the editor starts: stdr's prototypes lie apart
// inside the window, and a drag from each starts its creation dialog.
TEST_F(PointerActions, EveryStdrPrototypeLiesApartAndStartsItsDialog) {
  const IconWindow& mw = gasIconWdw[ZEL_WDW_MODULES];
  unitptr box = ZelIconBoxOfFolder(0);
  ASSERT_EQ(mw.shown, box);
  std::vector<unitptr> protos;
  for (unitptr s = box->first; s; s = s->next)
    if (isIconUnit(s)) protos.push_back(s);
  ASSERT_EQ(protos.size(), 20u);  // void_unit has no prototype
  const int ih = static_cast<int>(80 - giZelSqueezeDy * gfVokCurrentFontDy);
  for (size_t i = 0; i < protos.size(); ++i) {
    float x, y;
    ZelGetIconPos(protos[i], &x, &y);
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + 80, mw.w) << i;
    EXPECT_LE(y + ih, mw.h) << i;
    for (size_t j = 0; j < i; ++j) {
      float x2, y2;
      ZelGetIconPos(protos[j], &x2, &y2);
      EXPECT_TRUE(x + 80 <= x2 || x2 + 80 <= x || y + ih <= y2 || y2 + ih <= y) << i << " overlaps " << j;
    }
  }
  int q = static_cast<int>(giZelSqueezeDy * gfVokCurrentFontDy + 2);
  int ry = q < 40 ? 40 - q / 2 : 1;  // inside the inner area of a squeezed icon
  for (unitptr p : protos) {
    const char* type = getIconNameByDef(ZelIconRecord(p)->def);
    float x, y;
    ZelGetIconPos(p, &x, &y);
    const int px = static_cast<int>(x) + 40, py = static_cast<int>(y) + ry;
    PointerIn(ZEL_WDW_CIRCUIT, 500, 500);
    PointerIn(ZEL_WDW_MODULES, px, py);
    EXPECT_EQ(ZelFocusObj(), p) << type;
    EXPECT_EQ(ZelRegisteredAction(), DragIconAction) << type;
    vok_script_answer("Create_Unit*", "Cancel");
    Button(true);
    DragTo(ZEL_WDW_MODULES, px, py, px + 20, py - 20, 2);
    PointerIn(ZEL_WDW_CIRCUIT, 100, 300);
    DragTo(ZEL_WDW_CIRCUIT, 100, 300, 300, 300, 3);
    Button(false);
    EXPECT_EQ(vok_script_pending(), 0) << type << ": no creation dialog";
    EXPECT_EQ(NumSubiconsOf(guRootIcon), 0) << type;  // cancelled
    vok_script_clear();
  }
}

TEST_F(PointerActions, PrototypeDraggedIntoTheCircuitBecomesAnIcon) {
  FolderSlot* fs = ZelFindFolderByName("ztest");
  ASSERT_NE(fs, nullptr);
  int slot = ZelFolderIndex(fs);
  giCurrentFolder = slot;
  unitptr box = ZelIconBoxOfFolder(slot);
  gasIconWdw[ZEL_WDW_MODULES].shown = box;
  unitptr proto = nullptr;
  for (unitptr s = box->first; s; s = s->next) {
    s->adapt = adapt_icon_unit;
    IconRecord* r = ZelIconRecord(s);
    if (r && r->def && std::strcmp(getIconNameByDef(r->def), "probe") == 0) proto = s;
    ZelSetIconPos(s, 200, 20);  // the others out of the way
  }
  ASSERT_NE(proto, nullptr);
  ZelSetIconPos(proto, 50, 300);
  ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_MODULES]);
  Pump();

  int q = static_cast<int>(giZelSqueezeDy * gfVokCurrentFontDy + 2);
  int ry = q < 40 ? 40 - q / 2 : 1;  // inside the inner area of a squeezed icon
  int* calls = static_cast<int*>(dlsym(fs->info->handle, "ztest_calls"));
  float* gain = static_cast<float*>(dlsym(fs->info->handle, "ztest_gain"));
  ASSERT_NE(calls, nullptr);
  int before = *calls;
  vok_script_answer("Create_Unit*", "0=2.5 1=\"dropped\" 2=1 Ok");

  PointerIn(ZEL_WDW_MODULES, 90, 300 + ry);
  ASSERT_EQ(ZelRegisteredAction(), DragIconAction);
  Button(true);
  DragTo(ZEL_WDW_MODULES, 90, 300 + ry, 200, 250, 4);
  // Into the circuit window.
  PointerIn(ZEL_WDW_CIRCUIT, 20, 250);
  DragTo(ZEL_WDW_CIRCUIT, 20, 250, 300, 200, 6);
  Button(false);

  EXPECT_EQ(*calls, before + 1);
  EXPECT_EQ(*gain, 2.5f);
  EXPECT_EQ(vok_script_pending(), 0);
  ASSERT_EQ(NumSubiconsOf(guRootIcon), 1);
  unitptr made = guRootIcon->first;
  float x, y;
  ZelIconPos(made, &x, &y);
  // The drop position keeps the pointer's offset to the prototype's corner.
  EXPECT_EQ(x, 300 - 40);
  EXPECT_EQ(y, 200 - ry);
  EXPECT_EQ(ZelIconRecord(made)->def, ZelIconRecord(proto)->def);
  EXPECT_TRUE(Selected(made));
  EXPECT_EQ(ZelIconRecord(proto)->flags & ZEL_ICON_SKIP, 0u);
}

TEST_F(PointerActions, RubberBandSelectsExactlyTheIconsInside) {
  unitptr a = Make("probe", 100, 100, "0=1 1=\"a\" 2=0 Ok");
  unitptr b = Make("probe", 200, 120, "0=1 1=\"b\" 2=0 Ok");
  unitptr c = Make("probe", 400, 300, "0=1 1=\"c\" 2=0 Ok");
  unitptr d = Make("probe", 260, 130, "0=1 1=\"d\" 2=0 Ok");  // sticks out on the right
  ZelSelectIcon(c);
  Redraw();
  PointerIn(ZEL_WDW_CIRCUIT, 80, 60);
  ASSERT_EQ(ZelRegisteredAction(), SelectAreaAction);
  Button(true);
  DragTo(ZEL_WDW_CIRCUIT, 80, 60, 320, 240);
  Button(false);
  EXPECT_TRUE(Selected(a));
  EXPECT_TRUE(Selected(b));
  EXPECT_FALSE(Selected(c));
  EXPECT_FALSE(Selected(d));
  EXPECT_EQ(ZelIconRecord(guRootIcon)->flags & ZEL_ICON_SKIP, 0u);
}

TEST_F(PointerActions, DragFromOutputToInputMakesAWire) {
  unitptr a = Pins(100, 300, 0, 1);
  unitptr b = Pins(400, 300, 1, 0);
  unitptr c = Pins(400, 100, 1, 0);
  Redraw();
  PointerIn(ZEL_WDW_CIRCUIT, 175, 340);  // a's output strip
  ASSERT_EQ(ZelRegisteredAction(), AttachWireAction);
  Button(true);
  DragTo(ZEL_WDW_CIRCUIT, 175, 340, 405, 345);  // b's input strip
  Button(false);
  unitptr w = OnlyWire();
  ASSERT_TRUE(isWireUnit(w));
  WireRecord* r = ZelWireRecord(w);
  EXPECT_EQ(r->source, a);
  EXPECT_EQ(r->destination, b);
  EXPECT_EQ(guSelectedWire, w);
  vok_field* in = ZelWrappedUnit(b)->inp[0];
  vok_field* out = ZelWrappedUnit(a)->out[0];
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(r->psWireDef->SrcOf[k], k);
    EXPECT_EQ(in->pins[k]->writer, out->pins[k]);
  }
  // A drop on empty canvas makes nothing; onto the same icon's input nothing.
  PointerIn(ZEL_WDW_CIRCUIT, 175, 340);
  Button(true);
  DragTo(ZEL_WDW_CIRCUIT, 175, 340, 300, 250);
  Button(false);
  EXPECT_EQ(OnlyWire(), w);
  // A second drag onto the field it already joins replaces the wire.
  PointerIn(ZEL_WDW_CIRCUIT, 175, 340);
  Button(true);
  DragTo(ZEL_WDW_CIRCUIT, 175, 340, 405, 345);
  Button(false);
  unitptr w2 = OnlyWire();
  ASSERT_TRUE(isWireUnit(w2));
  EXPECT_EQ(ZelWireRecord(w2)->destination, b);
  (void)c;
}

TEST_F(PointerActions, DraggingAWireBendAdjustsItsShape) {
  unitptr a, b;
  unitptr w = BentWire(&a, &b);
  ASSERT_TRUE(isWireUnit(w));
  WireShape* s = ZelWireRecord(w)->shape;
  int mx = static_cast<int>(s->x);
  // The middle run follows the pointer's height.
  PointerIn(ZEL_WDW_CIRCUIT, mx, 201);
  ASSERT_EQ(ZelRegisteredAction(), AdjustWireAction);
  EXPECT_EQ(guHighlightedWire, w);
  Button(true);
  DragTo(ZEL_WDW_CIRCUIT, mx, 201, mx, 150, 5);
  Button(false);
  EXPECT_FLOAT_EQ(s->y, 150);
  EXPECT_EQ(guSelectedWire, w);  // the click selected it

  // The first vertical moves to the pointer; the second stays.
  float a0 = s->x - s->offset, b0 = s->x + s->offset;
  int ax = static_cast<int>(a0);
  PointerIn(ZEL_WDW_CIRCUIT, ax, 250);
  ASSERT_EQ(ZelRegisteredAction(), AdjustWireAction);
  Button(true);
  DragTo(ZEL_WDW_CIRCUIT, ax, 250, ax + 20, 250, 4);
  Button(false);
  EXPECT_FLOAT_EQ(s->x - s->offset, static_cast<float>(ax + 20));
  EXPECT_FLOAT_EQ(s->x + s->offset, b0);
  EXPECT_EQ(guSelectedWire, nullptr);  // a click on the selected wire deselects it
}

TEST_F(PointerActions, DraggingAnIconMovesItAndItsWires) {
  unitptr a = Pins(100, 300, 0, 1);
  unitptr b = Pins(400, 300, 1, 0);
  unitptr w = wire_unit(a, b, ZelWrappedUnit(a)->out[0], ZelWrappedUnit(b)->inp[0], 0, 2, guRootIcon);
  ASSERT_TRUE(isWireUnit(w));
  WireShape* s = ZelWireRecord(w)->shape;
  s->offset = 5;  // nearly straight: straightened after the move
  Redraw();
  PointerIn(ZEL_WDW_CIRCUIT, 440, 330);  // b's inner area
  ASSERT_EQ(ZelRegisteredAction(), DragIconAction);
  Button(true);
  DragTo(ZEL_WDW_CIRCUIT, 440, 330, 470, 250);
  Button(false);
  float x, y;
  ZelIconPos(b, &x, &y);
  EXPECT_EQ(x, 430);
  EXPECT_EQ(y, 220);
  EXPECT_TRUE(Selected(b));
  EXPECT_EQ(ZelIconRecord(b)->flags & ZEL_ICON_SKIP, 0u);
  float x1, y1, x2, y2;
  ASSERT_EQ(ZelWireEnds(w, &x1, &y1, &x2, &y2), 1);
  EXPECT_FLOAT_EQ(s->offset, 0);
  EXPECT_FLOAT_EQ(s->y, (y1 + y2) / 2);
}

// Two selected icons dragged together: the one that would leave the window
// stops at its edge, the wire between them moves along.
TEST_F(PointerActions, DraggedSelectionStopsAtTheWindowEdge) {
  unitptr a = Pins(100, 300, 0, 1);
  unitptr b = Pins(400, 300, 1, 0);
  unitptr w = wire_unit(a, b, ZelWrappedUnit(a)->out[0], ZelWrappedUnit(b)->inp[0], 0, 2, guRootIcon);
  ASSERT_TRUE(isWireUnit(w));
  ZelSelectIcon(a);
  ZelSelectIcon(b);
  Redraw();
  PointerIn(ZEL_WDW_CIRCUIT, 440, 330);
  ASSERT_EQ(ZelRegisteredAction(), DragIconAction);
  Button(true);
  DragTo(ZEL_WDW_CIRCUIT, 440, 330, 290, 330);
  Button(false);
  float x, y;
  ZelIconPos(b, &x, &y);
  EXPECT_EQ(x, 250);
  EXPECT_EQ(y, 300);
  ZelIconPos(a, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 300);
  EXPECT_EQ(ZelWrappedUnit(b)->inp[0]->pins[0]->writer, ZelWrappedUnit(a)->out[0]->pins[0]);
}

TEST_F(PointerActions, PressWithDHeldRemovesTheWire) {
  unitptr a, b;
  unitptr w = BentWire(&a, &b);
  ASSERT_TRUE(isWireUnit(w));
  PointerIn(ZEL_WDW_CIRCUIT, static_cast<int>(ZelWireRecord(w)->shape->x), 201);
  ASSERT_EQ(ZelRegisteredAction(), AdjustWireAction);
  KeyCode kc = XKeysymToKeycode(dpy, XK_d);
  XTestFakeKeyEvent(dpy, kc, True, CurrentTime);
  XSync(dpy, False);
  Pump();
  Button(true);
  Button(false);
  XTestFakeKeyEvent(dpy, kc, False, CurrentTime);
  XSync(dpy, False);
  Pump();
  EXPECT_EQ(OnlyWire(), nullptr);
  vok_field* in = ZelWrappedUnit(b)->inp[0];
  for (int k = 0; k < 3; ++k) EXPECT_EQ(in->pins[k]->writer, nullptr);
}

}  // namespace
