// The compact layout (no Modules window) on the private display: the bottom
// strip of the Circuit window opens when the pointer enters it and shows the
// folder's prototypes where the icon box's layout puts them, closes only
// after its delay once the pointer left, and Right Shift toggles it as a
// stable menu.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "canvas/bottom_menu.h"
#include "canvas/draw.h"
#include "canvas/hot_zones.h"
#include "canvas/icon_draw.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

class BottomMenu : public zt::EditorOnDisplayTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(::chdir(zt::TempDir("bottomx11").c_str()), 0);
    StartEditor("bottom", "-ModuleWdwOn 0\n-compactgui\n");
  }
  static void TearDownTestSuite() { StopEditor(); }
  void TearDown() override {
    if (giBottomMenuActive) {
      giStableMenu = 1;
      ZelSetDelayTime(0.0f);
      ZelServeBottomMenu(guRootIcon, Key(XK_Shift_R));
    }
    Pump();
  }
  static IconWindow* Circuit() { return &gasIconWdw[ZEL_WDW_CIRCUIT]; }
  // A key event of the Circuit window as the loop hands it over.
  static EditorEvent* Key(KeySym ks) {
    static EditorEvent ev{};
    ev = EditorEvent{};
    ev.code = KeyPress;
    ev.key = ks;
    ev.wdw = Circuit();
    return &ev;
  }
  // The colour of a point of the Circuit window, as the display shows it.
  static unsigned long Pixel(int cx, int cy) {
    Window xw = vok_XWindow_of(Circuit()->id);
    int px = static_cast<int>(cx * gfZelXScale), py = static_cast<int>((Circuit()->h - 1 - cy) * gfZelYScale);
    XSync(dpy, False);
    XImage* img = XGetImage(dpy, xw, px, py, 1, 1, AllPlanes, ZPixmap);
    if (!img) return ~0ul;
    unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return p;
  }
  // The pixel value of one of the runtime's colours.
  static unsigned long PixelOf(int colour) {
    unsigned c = vok_to_gl_color(colour);
    Visual* v = DefaultVisual(dpy, DefaultScreen(dpy));
    auto put = [](unsigned long mask, unsigned value) {
      int shift = __builtin_ctzl(mask), bits = __builtin_popcountl(mask);
      return (static_cast<unsigned long>(value >> (8 - bits)) << shift) & mask;
    };
    return put(v->red_mask, c & 0xff) | put(v->green_mask, (c >> 8) & 0xff) | put(v->blue_mask, (c >> 16) & 0xff);
  }
  static bool InStrip(int cy) { return ZelIsInBottomMenuArea(cy) != 0; }
};

TEST_F(BottomMenu, TheStripOpensUnderThePointerShowsThePrototypesAndClosesAfterItsDelay) {
  ASSERT_TRUE(ZelNewGui());
  ASSERT_FALSE(gasIconWdw[ZEL_WDW_MODULES].visible);
  PointerIn(ZEL_WDW_CIRCUIT, 500, 300);
  EXPECT_FALSE(giBottomMenuActive);
  PointerIn(ZEL_WDW_CIRCUIT, 500, 5);  // the thin strip
  ASSERT_TRUE(RunUntil([] { return giBottomMenuActive != 0; }));
  EXPECT_FALSE(giStableMenu);
  EXPECT_FLOAT_EQ(gfMenuHeight, 0.32f);
  Pump();
  int32_t px = 0, py = 0;
  unsigned state = 0;
  zel_query_pointer(Circuit(), &px, &py, &state);
  EXPECT_TRUE(InStrip(py)) << py;  // the pointer stays in the open strip

  // The prototypes of the icon box, laid out across the strip.
  unitptr box = gasIconWdw[ZEL_WDW_MODULES].shown;
  ASSERT_NE(box, nullptr);
  const float strip = std::trunc(0.32f * Circuit()->h);
  const float ih = 80 - giZelSqueezeDy * gfVokCurrentFontDy;
  float x0, y0;
  ZelIconPos(box->first, &x0, &y0);
  EXPECT_EQ(x0, 15);
  EXPECT_FLOAT_EQ(y0, strip - ih - 15);
  int n = 0;
  for (unitptr s = box->first; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    ++n;
    float x, y;
    ZelGetIconPos(s, &x, &y);
    ASSERT_TRUE(InStrip(static_cast<int>(y + 25)));
    IconRecord* r = ZelIconRecord(s);
    // Most of its face shows the tile (the rest: marks, pins, title).
    unsigned long tile = PixelOf((r->flags & ZEL_ICON_HIGHLIGHTED) ? 18 : 12);
    int on_tile = 0;
    for (int i = 1; i < 8; ++i)
      for (int j = 1; j < 6; ++j) on_tile += Pixel(static_cast<int>(x) + 10 * i, static_cast<int>(y) + 10 * j) == tile;
    EXPECT_GT(on_tile, 35 / 2) << n;
  }
  EXPECT_GT(n, 10);
  EXPECT_EQ(Pixel(static_cast<int>(x0) - 8, static_cast<int>(y0) + 25), PixelOf(14));  // the strip between

  // Out of the strip: the first event arms the close, which waits for the delay.
  ZelSetDelayTime(1.0f);
  PointerIn(ZEL_WDW_CIRCUIT, 500, 400);
  PointerIn(ZEL_WDW_CIRCUIT, 510, 410);
  EXPECT_TRUE(giPrepareDisable);
  EXPECT_TRUE(giBottomMenuActive);
  usleep(1100000);
  PointerIn(ZEL_WDW_CIRCUIT, 520, 420);
  EXPECT_FALSE(giBottomMenuActive);
  EXPECT_FLOAT_EQ(gfMenuHeight, 0.02f);
  EXPECT_EQ(Pixel(static_cast<int>(x0) + 50, static_cast<int>(y0) + 25), PixelOf(13));  // the circuit again
}

TEST_F(BottomMenu, RightShiftTogglesAStableStrip) {
  PointerIn(ZEL_WDW_CIRCUIT, 500, 300);
  ASSERT_FALSE(giBottomMenuActive);
  zt::Key(dpy, XK_Shift_R);
  ASSERT_TRUE(RunUntil([] { return giBottomMenuActive != 0; }));
  EXPECT_TRUE(giStableMenu);
  // A stable strip stays while the pointer moves elsewhere.
  PointerIn(ZEL_WDW_CIRCUIT, 520, 350);
  PointerIn(ZEL_WDW_CIRCUIT, 540, 360);
  usleep(100000);
  PointerIn(ZEL_WDW_CIRCUIT, 560, 370);
  EXPECT_TRUE(giBottomMenuActive);
  zt::Key(dpy, XK_Shift_R);
  EXPECT_TRUE(RunUntil([] { return giBottomMenuActive == 0; }));
  EXPECT_FALSE(giStableMenu);
}

}  // namespace
