// Unit windows of the screen folder on the private display: each stands where
// the editor's window placement put it.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "folders/folders.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "shell/dialogs.h"
#include "shell/window_placement.h"
#include "zel_test_util.h"

namespace {

struct Place {
  char name[400];
  int x = 0, y = 0, w = 0, h = 0;
};

Place Parse(const std::string& spec) {
  Place p;
  EXPECT_EQ(std::sscanf(spec.c_str(), "%399s %d %d %d %d", p.name, &p.x, &p.y, &p.w, &p.h), 5) << spec;
  return p;
}

TEST(ScreenOnDisplay, UnitWindowsStandWherePlacementPutsThem) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  zt::SetUpEditor(true);
  VokIconDef_* def = searchFolderForDef("plot_vec", 1);
  ASSERT_NE(def, nullptr);
  // The dialogs answered in batch mode; the units made on the display.
  const char* titles[] = {"first", "second"};
  unitptr dialogs[2];
  for (int k = 0; k < 2; ++k) {
    dialogs[k] = makeQueryWdw("Create_Unit", def->fmt1, 0);
    // Title, width 200, height 100, x and y 0: the editor chooses the place.
    vok_script_answer("Create_Unit*", (std::string("0=\"") + titles[k] + "\" 1=200 2=100 3=0 4=0 Ok").c_str());
    ZelDialogToCreateIcon1(dialogs[k], 0);
  }
  vok_set_batchmode(0);
  vok_init_X11();
  ASSERT_EQ(vok_X11_is_open(), 1);
  ZelInitializeWindowPlacement();
  Display* dpy = vok_XDisplay();
  int screen_h = DisplayHeight(dpy, DefaultScreen(dpy));
  unitptr units[2];
  Place where[2];
  for (int k = 0; k < 2; ++k) {
    char buf[ZEL_WINDOW_PLACEMENT_MAX];
    where[k] = Parse(zel_window_placement(buf, titles[k], 0, 0, 200, 100));
    ZelSetDialogWindow(dialogs[k]);
    units[k] = def->fun1(0, 0, def, ROOT);
    ZelSetDialogWindow(nullptr);
    ASSERT_NE(units[k], nullptr);
    zel_finish_window_placement(units[k]);
    int id = ctrl_unit(W_GETWID, units[k]);
    ASSERT_GE(id, 0);
    vok_XSync();
    int x = 0, y = 0, w = 0, h = 0;
    vok_get_geometry(id, &x, &y, &w, &h);
    EXPECT_EQ(x, where[k].x) << k;
    EXPECT_EQ(y, where[k].y) << k;
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(std::string(vok_wintitle_of(id)), titles[k]);
    // The X window itself, top left on the root window.
    Window child;
    int rx = 0, ry = 0;
    XTranslateCoordinates(dpy, vok_XWindow_of(id), DefaultRootWindow(dpy), 0, 0, &rx, &ry, &child);
    EXPECT_EQ(rx, where[k].x) << k;
    if (where[k].y >= 0) EXPECT_EQ(ry, screen_h - where[k].y - 100) << k;
  }
  for (int k = 0; k < 2; ++k) {
    remove_unit(units[k]);
    remove_unit(dialogs[k]);
  }
}

}  // namespace
