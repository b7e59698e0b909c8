// The Wire window on the private display: the selected wire's pins in two
// columns, connections made by dragging from pin to pin with real pointer
// events and removed by a click on their line.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

#include "canvas/draw.h"
#include "canvas/events.h"
#include "canvas/windows.h"
#include "canvas/wire_window.h"
#include "folders/folders.h"
#include "model/fields.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/wires.h"
#include "shell/main_loop.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

class WireWindow : public zt::EditorOnDisplayTest {
 protected:
  static void SetUpTestSuite() {
    StartEditor("wirewdw", "-ModuleWdwOn 0\n-WireEditWdwOn 1\n");
    ASSERT_EQ(ZelAddDynamicFolder(ZEL_TESTFOLDER, "ztest"), 1);
  }
  static void TearDownTestSuite() { StopEditor(); }
  void SetUp() override { ASSERT_TRUE(Wdw()->visible && Wdw()->id >= 0); }
  void TearDown() override {
    guSelectedWire = nullptr;
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
    ZelShowWire();
    Pump();
  }

  static IconWindow* Wdw() { return &gasIconWdw[ZEL_WDW_WIRE]; }
  static unitptr Box() { return Wdw()->shown; }
  // An icon of the test folder with fields of the given pin counts.
  static unitptr Pins(int x, int y, int nin, int nout, int inpins, int outpins) {
    std::string a = "0=" + std::to_string(nin) + " 1=" + std::to_string(nout) + " 2=" + std::to_string(inpins) +
                    " 3=" + std::to_string(outpins) + " 4=0 5=0 Ok";
    vok_script_answer("Create_Unit*", a.c_str());
    unitptr icon = icon_unit(x, y, "pins", nullptr, nullptr, nullptr, guRootIcon);
    EXPECT_NE(icon, nullptr);
    return icon;
  }
  // An icon around a void unit with one input and one output field of the
  // given pin counts (beyond what the dialog of "pins" allows).
  static unitptr Wide(int x, int y, int inpins, int outpins) {
    int in[2] = {1, inpins}, out[2] = {1, outpins};
    unitptr u = void_unit1(in, out, ZelWrappedUnit(guRootIcon));
    EXPECT_NE(u, nullptr);
    u->exec = vok_exec_void_unit;
    return icon_unit(x, y, nullptr, nullptr, nullptr, u, guRootIcon);
  }
  static vok_field* In(unitptr icon) { return ZelWrappedUnit(icon)->inp[0]; }
  static vok_field* Out(unitptr icon) { return ZelWrappedUnit(icon)->out[0]; }
  // A void wire from a's output to b's input, selected and shown.
  static unitptr Show(unitptr a, unitptr b) {
    unitptr w = wire_unit(a, b, Out(a), In(b), 0, 0, guRootIcon);
    EXPECT_NE(w, nullptr);
    guSelectedWire = w;
    ZelShowWire();
    Pump();
    return w;
  }

  // The columns as the box is prepared for the mouse: sizes and the
  // centre of a pin (circuit coordinates of the Wire window).
  struct Column {
    int n = 0;
    float x = 0, width = 0, y0 = 0, pitch = 0;
    float cx(int) const { return x + width / 2; }
    float cy(int k) const { return y0 - k * pitch; }
  };
  static void Columns(Column* left, Column* right) {
    IconWindow* saved = gpsCurrentIconWdw;
    ZelInitWireBox(Box());
    unitptr u = ZelWrappedUnit(Box());
    left->n = u->ninp;
    right->n = u->nout;
    float x0, y0, x1, y1, p;
    if (getFieldGeom(Box(), u->inp[0], &x0, &y0, &x1, &y1, &p))
      *left = {left->n, x0 + 1, x1 - x0 - 2, (y0 + y1) / 2, p};
    if (getFieldGeom(Box(), u->out[0], &x0, &y0, &x1, &y1, &p))
      *right = {right->n, x0 + 1, x1 - x0 - 2, (y0 + y1) / 2, p};
    u->ninp = u->nout = 1;
    gpsCurrentIconWdw = saved;
  }

  static void Drag(const Column& from, int k, const Column& to, int m) {
    PointerIn(ZEL_WDW_WIRE, static_cast<int>(from.cx(k)), static_cast<int>(from.cy(k)));
    Press();
    DragTo(ZEL_WDW_WIRE, static_cast<int>(from.cx(k)), static_cast<int>(from.cy(k)), static_cast<int>(to.cx(m)),
           static_cast<int>(to.cy(m)));
    Release();
  }

  static unsigned long Pixel(float cx, float cy) {
    Window xw = vok_XWindow_of(Wdw()->id);
    int px = static_cast<int>(cx * gfZelXScale), py = static_cast<int>((Wdw()->h - 1 - cy) * gfZelYScale);
    XSync(dpy, False);
    XImage* img = XGetImage(dpy, xw, px, py, 1, 1, AllPlanes, ZPixmap);
    if (!img) return ~0ul;
    unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return p;
  }
  static unsigned long PixelOf(int colour) {
    unsigned c = vok_to_gl_color(colour);
    Visual* v = DefaultVisual(dpy, DefaultScreen(dpy));
    auto put = [](unsigned long mask, unsigned value) {
      int shift = __builtin_ctzl(mask), bits = __builtin_popcountl(mask);
      return (static_cast<unsigned long>(value >> (8 - bits)) << shift) & mask;
    };
    return put(v->red_mask, c & 0xff) | put(v->green_mask, (c >> 8) & 0xff) | put(v->blue_mask, (c >> 16) & 0xff);
  }
  // Whether a row of pixels across a pin holds a tile's rim colour.
  static bool RimAcross(const Column& c, int k) {
    unsigned long r16 = PixelOf(16), r17 = PixelOf(17);
    for (float x = c.x - 1; x <= c.x + c.width + 1; x += 0.5f) {
      unsigned long p = Pixel(x, c.cy(k));
      if (p == r16 || p == r17) return true;
    }
    return false;
  }
  static WireConnectionTable* Table(unitptr w) { return ZelWireRecord(w)->psWireDef; }
};

TEST_F(WireWindow, ColumnsConnectionsByDragAndRemovalByClick) {
  unitptr a = Pins(100, 300, 0, 1, 1, 3);
  unitptr b = Pins(400, 300, 1, 0, 5, 1);
  unitptr w = Show(a, b);
  Column L, R;
  Columns(&L, &R);
  EXPECT_EQ(L.n, 3);
  EXPECT_EQ(R.n, 5);
  EXPECT_EQ(ZelWrappedUnit(Box())->ninp, 1);  // set back after the mouse's use
  // The pins are drawn, the gaps between them are the background.
  const unsigned long bg = PixelOf(Wdw()->color);
  for (int k = 0; k < 3; ++k) EXPECT_NE(Pixel(L.cx(k), L.cy(k)), bg) << "left pin " << k;
  for (int k = 0; k < 5; ++k) EXPECT_NE(Pixel(R.cx(k), R.cy(k)), bg) << "right pin " << k;
  EXPECT_EQ(Pixel(L.cx(0), L.cy(0) - L.pitch / 2), bg);
  EXPECT_TRUE(RimAcross(L, 1));  // tiles up to 25 pins

  // Left pin 2 to right pin 4: source pin 2 joins destination pin 4.
  vok_field* src = Out(a);
  vok_field* dst = In(b);
  Drag(L, 2, R, 4);
  EXPECT_EQ(Table(w)->SrcOf[4], 2);
  EXPECT_EQ(Table(w)->WireThatFeeds[4], w);
  EXPECT_EQ(dst->pins[4]->writer, src->pins[2]);
  // The line is drawn (colour 0 at its middle) and its pin marked.
  float lx = L.x + L.width, ly = L.cy(2), rx = R.x, ry = R.cy(4);
  float mx = (lx + rx) / 2, my = (ly + ry) / 2;
  EXPECT_EQ(Pixel(R.cx(4), R.cy(4)), PixelOf(0));

  // A click 3 units off the line removes it; one 12 units off does not.
  Columns(&L, &R);
  PointerIn(ZEL_WDW_WIRE, static_cast<int>(mx), static_cast<int>(my) + 12);
  zt::Click(dpy);
  Pump();
  EXPECT_EQ(Table(w)->SrcOf[4], 2);
  PointerIn(ZEL_WDW_WIRE, static_cast<int>(mx), static_cast<int>(my) + 3);
  zt::Click(dpy);
  Pump();
  EXPECT_EQ(Table(w)->SrcOf[4], -1);
  EXPECT_EQ(dst->pins[4]->writer, nullptr);
  EXPECT_NE(Pixel(R.cx(4), R.cy(4)), PixelOf(0));

  // Right pin 1 to left pin 0: the left pin is the source.
  Drag(R, 1, L, 0);
  EXPECT_EQ(Table(w)->SrcOf[1], 0);
  EXPECT_EQ(dst->pins[1]->writer, src->pins[0]);
  // Within one column nothing is connected.
  Drag(L, 0, L, 2);
  Drag(R, 2, R, 3);
  for (int k : {0, 2, 3, 4}) EXPECT_EQ(Table(w)->SrcOf[k], -1) << k;
}

TEST_F(WireWindow, WholeFieldsAndACircuitThatCannotBeModified) {
  // Three scalars that may feed a vector pin as a whole: one pin a side.
  unitptr a = Pins(100, 300, 0, 1, 1, 3);
  unitptr c = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  ASSERT_NE(c, nullptr);
  ZelAddField(0, "f3", 0, c);
  ASSERT_TRUE(is_legal_sv(Out(a), In(c)->pins[0]));
  unitptr w = Show(a, c);
  Column L, R;
  Columns(&L, &R);
  EXPECT_EQ(L.n, 1);
  EXPECT_EQ(R.n, 1);
  RemoveUnit(w);
  RemoveUnit(c);

  // In a circuit that cannot be modified the window shows the wire, and
  // the mouse changes nothing.
  unitptr b = Pins(400, 300, 1, 0, 5, 1);
  w = Show(a, b);
  Columns(&L, &R);
  ZelMakeCircuitUnmodifyable(1);
  Drag(L, 0, R, 0);
  ZelMakeCircuitUnmodifyable(0);
  EXPECT_EQ(Table(w)->SrcOf[0], -1);
  Drag(L, 0, R, 0);
  EXPECT_EQ(Table(w)->SrcOf[0], 0);
}

TEST_F(WireWindow, APinFedByAnotherWireIsMarkedAndTakenOver) {
  unitptr a = Pins(100, 300, 0, 1, 1, 3);
  unitptr c = Pins(100, 100, 0, 1, 1, 3);
  unitptr b = Pins(400, 300, 1, 0, 5, 1);
  unitptr other = wire_unit(c, b, Out(c), In(b), 0, 0, guRootIcon);
  ASSERT_NE(other, nullptr);
  ASSERT_GE(AddConnectionFromTo(ZelWireRecord(other), 1, 3, other), 0);
  unitptr w = Show(a, b);
  ASSERT_EQ(Table(w), Table(other));  // one table for the destination field
  Column L, R;
  Columns(&L, &R);
  // Pin 3 carries the other wire's mark, in the background colour.
  EXPECT_EQ(Pixel(R.cx(3), R.cy(3)), PixelOf(Wdw()->color));
  EXPECT_NE(Pixel(R.cx(2), R.cy(2)), PixelOf(Wdw()->color));
  Drag(L, 0, R, 3);
  EXPECT_EQ(Table(w)->SrcOf[3], 0);
  EXPECT_EQ(Table(w)->WireThatFeeds[3], w);
  EXPECT_EQ(In(b)->pins[3]->writer, Out(a)->pins[0]);
  EXPECT_EQ(Pixel(R.cx(3), R.cy(3)), PixelOf(0));
}

TEST_F(WireWindow, ManyPinsFlatBarsTheNoticeAndNoWire) {
  // More than 25 pins: flat bars.
  unitptr a = Wide(100, 300, 1, 30);
  unitptr b = Wide(400, 300, 30, 1);
  Show(a, b);
  Column L, R;
  Columns(&L, &R);
  ASSERT_EQ(L.n, 30);
  EXPECT_FALSE(RimAcross(L, 5));
  EXPECT_NE(Pixel(L.cx(5), L.cy(5)), PixelOf(Wdw()->color));
  guSelectedWire = nullptr;
  while (guRootIcon->last) RemoveUnit(guRootIcon->last);

  // 250 pins: the notice in colour 0 instead of pins; the box's counts stay 1.
  a = Wide(100, 300, 1, 250);
  b = Wide(400, 300, 250, 1);
  Show(a, b);
  EXPECT_EQ(ZelWrappedUnit(Box())->ninp, 1);
  EXPECT_EQ(ZelWrappedUnit(Box())->nout, 1);
  int dark = 0;
  for (int y = Wdw()->h / 2 - 60; y < Wdw()->h / 2 + 60; y += 2)
    for (int x = 10; x < Wdw()->w - 10; x += 2) dark += Pixel(x, y) == PixelOf(0);
  EXPECT_GT(dark, 5);
  // The current editor window is the one before the call.
  gpsCurrentIconWdw = &gasIconWdw[ZEL_WDW_CIRCUIT];
  ZelShowWire();
  EXPECT_EQ(gpsCurrentIconWdw, &gasIconWdw[ZEL_WDW_CIRCUIT]);

  // No wire: the window is cleared to colour 13.
  guSelectedWire = nullptr;
  ZelShowWire();
  Pump();
  dark = 0;
  for (int y = 10; y < Wdw()->h - 10; y += 20)
    for (int x = 5; x < Wdw()->w - 5; x += 10) dark += Pixel(x, y) != PixelOf(13);
  EXPECT_EQ(dark, 0);
}

}  // namespace
