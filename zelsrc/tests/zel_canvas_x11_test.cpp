// An icon of the test folder drawn into the circuit window on the private
// display: its pixels where the tile, the pin bars and the background lie.
#include <gtest/gtest.h>  // before Xlib

#include <cstdlib>
#include <vector>

#include "canvas/icon_draw.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "zel_test_util.h"

namespace {

TEST(CanvasOnDisplay, IconPixels) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  // The icon is made in batch mode (scripted creation dialog), then drawn on X.
  zt::SetUpEditor(true);
  ASSERT_NE(zt::LoadTestFolder(), nullptr);
  vok_script_answer("Create_Unit*", "0=1 1=\"p\" 2=0 Ok");
  unitptr icon = icon_unit(100, 200, "probe", nullptr, nullptr, nullptr, guRootIcon);
  ASSERT_NE(icon, nullptr);
  vok_set_batchmode(0);
  vok_init_X11();
  IconWindow* w = &gasIconWdw[ZEL_WDW_CIRCUIT];
  w->visible = 0;
  UpdateWdw(w, 1);
  ASSERT_GE(w->id, 0);
  ASSERT_NE(vok_XWindow_of(w->id), 0u);

  std::vector<unsigned char> rgb(3 * w->w * w->h);
  auto pixel = [&](int x, int y) {
    const unsigned char* p = &rgb[3 * (y * w->w + x)];
    return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
  };
  auto grab = [&] {
    for (int k = 0; k < 100; ++k) {
      ZelRedrawIconWdw(w);
      if (vok_XFlush) vok_XFlush();
      vok_winset(w->id);
      if (vok_read_rgb_rect(rgb.data(), w->w, w->h) && pixel(140, 220) != vok_rgb_of_color(13)) return true;
      vok_sleep(0.05f);
    }
    return false;
  };
  ASSERT_TRUE(grab());
  EXPECT_EQ(pixel(50, 50), vok_rgb_of_color(13));    // background
  EXPECT_EQ(pixel(150, 215), vok_rgb_of_color(12));  // tile
  EXPECT_EQ(pixel(105, 240), vok_rgb_of_color(3));   // input bar, scalar pins
  EXPECT_EQ(pixel(175, 240), vok_rgb_of_color(3));   // output bar
  EXPECT_EQ(pixel(110, 272), vok_rgb_of_color(13));  // left side of the "=" box
  EXPECT_EQ(pixel(105, 215), vok_rgb_of_color(12));  // the input strip is only outlined

  ZelIconRecord(icon)->flags |= ZEL_ICON_SELECTED;
  ASSERT_TRUE(grab());
  EXPECT_EQ(pixel(150, 215), vok_rgb_of_color(15));
  EXPECT_EQ(pixel(110, 272), vok_rgb_of_color(17));
  RemoveUnit(icon);
  UpdateWdw(w, 0);
}

}  // namespace
