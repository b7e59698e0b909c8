// The "=" box of a prototype in a loadable folder on the private display:
// a click flips the mark that new icons of the type are made by reference,
// and an icon dragged from the prototype then is a by-reference instance.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "canvas/draw.h"
#include "canvas/hot_zones.h"
#include "canvas/icon_draw.h"
#include "canvas/windows.h"
#include "folders/folder_menu.h"
#include "folders/folders.h"
#include "model/icons.h"
#include "model/loadable.h"
#include "model/wires.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/folder_menu.h"
#include "shell/main_loop.h"
#include "shell/prefs.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

// Puts a generated circuit file into a folder tree on disk, appends the tree as a folder and works
// its prototype with real pointer events in the Modules window. The circuit text comes from the
// running editor itself, so the suite's start-up must come before the helper that produces it.
// Clicks on the box are checked in the model and in pixels read back from the X server. The test
// is one chain of steps: its third click leaves the mark set, and the closing drag depends on
// that.
class LoadableOnDisplay : public zt::EditorOnDisplayTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(::chdir(zt::TempDir("loadablex11").c_str()), 0);
    StartEditor("loadable", "-ModuleWdwOn 1\n");
  }
  static void TearDownTestSuite() { StopEditor(); }

  static std::string Circuit(const char* label) {
    // Both answers are scripted before icon_unit runs, so that creating the container needs no
    // user; for the label demo the second one reads 0="demo" Ok.
    vok_script_answer("Create_Unit*", "Ok");
    vok_script_answer("Parameters*", (std::string("0=\"") + label + "\" Ok").c_str());
    unitptr icon = icon_unit(100, 100, "container", nullptr, nullptr, nullptr, guRootIcon);
    EXPECT_NE(icon, nullptr);
    std::string s = zt::Written([&](FILE* fp) { ZelSaveCircuit(fp, icon); });
    // The icon must not stay in the circuit: the test later takes an icon under guRootIcon as
    // proof that the drag made one.
    ZelRemoveIconWithWires(icon);
    vok_script_clear();
    return s;
  }
  // The pixels of the rectangle of circuit coordinates of the Modules window.
  static std::vector<unsigned long> Pixels(int cx, int cy, int w, int h) {
    IconWindow* win = &gasIconWdw[ZEL_WDW_MODULES];
    Window xw = vok_XWindow_of(win->id);
    // Circuit y grows upwards and image rows grow downwards, so the top edge cy + h becomes the
    // first row. With a window height of 400, cy 100, h 15 and scale 1 that is row 284.
    int px = static_cast<int>(cx * gfZelXScale), py = static_cast<int>((win->h - 1 - (cy + h)) * gfZelYScale);
    int pw = static_cast<int>(w * gfZelXScale), ph = static_cast<int>(h * gfZelYScale);
    XSync(dpy, False);
    std::vector<unsigned long> v;
    XImage* img = XGetImage(dpy, xw, px, py, pw, ph, AllPlanes, ZPixmap);
    if (!img) return v;
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x) v.push_back(XGetPixel(img, x, y));
    XDestroyImage(img);
    return v;
  }
};

TEST_F(LoadableOnDisplay, EqualsBoxFlipsTheByReferenceMark) {
  std::string root = zt::TempDir("loadabletree");
  // The numbers in this name and in the circuit's file name return in the origin checked at the
  // end: lib.1.0 and demo.1.2 give "demo lib 1.0 1.2".
  const std::string d = root + "/lib.1.0";
  ::mkdir(d.c_str(), 0777);
  ::mkdir((d + "/circuits").c_str(), 0777);
  zt::WriteFile(d + "/circuits/demo.1.2.VOK", Circuit("demo"));
  ASSERT_EQ(ZelAppendOrWithdrawFolder(("+lib=" + root + "/lib").c_str()), 1);
  int slot = ZelFolderIndex(ZelFindFolderByName("lib"));
  ASSERT_GT(slot, 0);
  unitptr box = ZelIconBoxOfFolder(slot);
  ASSERT_EQ(NumSubiconsOf(box), 1);
  unitptr proto = box->first;
  ZelDisplayFolder(slot);
  gasIconWdw[ZEL_WDW_MODULES].visible = 1;
  UpdateWdw(&gasIconWdw[ZEL_WDW_MODULES], 1);
  ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_MODULES]);
  Pump(200);
  float x0, y0;
  ZelGetIconPos(proto, &x0, &y0);
  const int x = static_cast<int>(x0), y = static_cast<int>(y0);
  // The box lies q lower than the fixed offsets say. If the product is 20, q is 22: the box image
  // spans y + 43 to y + 58, and the click at y + 50 falls inside it.
  const int q = static_cast<int>(giZelSqueezeDy * gfVokCurrentFontDy + 2);
  // The "=" box as the squeezed prototype shows it.
  auto mark = [&] { return Pixels(x + 10, y + 65 - q, 15, 15); };
  EXPECT_FALSE(ZelIconIsByReference(proto));
  PointerIn(ZEL_WDW_CIRCUIT, 500, 500);
  PointerIn(ZEL_WDW_MODULES, x + 17, y + 72 - q);
  EXPECT_EQ(ZelRegisteredAction(), IconCreateAction);
  Pump(200);
  // The pointer stays where it is for all three clicks, so later images can be compared with this
  // one without a change caused by pointer movement.
  const std::vector<unsigned long> plain = mark();  // the prototype under the pointer
  ASSERT_FALSE(plain.empty());
  zt::Click(dpy);
  Pump(200);
  EXPECT_TRUE(ZelIconIsByReference(proto));
  EXPECT_TRUE(RunUntil([&] { return mark() != plain; }));
  zt::Click(dpy);
  Pump(200);
  EXPECT_FALSE(ZelIconIsByReference(proto));
  EXPECT_TRUE(RunUntil([&] { return mark() == plain; }));
  zt::Click(dpy);
  Pump(200);
  ASSERT_TRUE(ZelIconIsByReference(proto));

  // A drag from the marked prototype into the circuit window.
  const int ry = q < 40 ? 40 - q / 2 : 1;
  // The press has to land off the box, where dragging is the registered action. With q at 22, ry
  // is 40 - 11 = 29; from q 40 on it is 1.
  PointerIn(ZEL_WDW_MODULES, x + 40, y + ry);
  ASSERT_EQ(ZelRegisteredAction(), DragIconAction);
  Press();
  DragTo(ZEL_WDW_MODULES, x + 40, y + ry, x + 60, y + ry - 20, 4);
  // The button is still down here: the drag starts in one window and is released in the other.
  PointerIn(ZEL_WDW_CIRCUIT, 20, 250);
  DragTo(ZEL_WDW_CIRCUIT, 20, 250, 300, 200, 6);
  Release();
  unitptr made = nullptr;
  for (unitptr s = guRootIcon->first; s; s = s->next)
    if (isIconUnit(s)) made = s;
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(ZelIconIsByReference(made));
  EXPECT_STREQ(ZelGetIconOrigin(made), "demo lib 1.0 1.2");
}

}  // namespace
