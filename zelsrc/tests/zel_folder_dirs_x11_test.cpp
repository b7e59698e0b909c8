// A folder directory on the private display: the Modules window's title
// carries its version and kind, its prototypes stand where the box's layout
// puts them, and a click on a prototype's "x" box loads the type's example.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas/draw.h"
#include "canvas/icon_boxes.h"
#include "canvas/icon_draw.h"
#include "canvas/windows.h"
#include "folders/folder_menu.h"
#include "folders/folders.h"
#include "model/icons.h"
#include "model/wires.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/folder_menu.h"
#include "shell/main_loop.h"
#include "shell/prefs.h"
#include "shell/startup.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

// Makes one level only, so a parent has to be made before its child, as the test does with the
// version directory and then its circuits directory.
void MakeDir(const std::string& p) { ::mkdir(p.c_str(), 0777); }

class FolderDirsOnDisplay : public zt::EditorOnDisplayTest {
 protected:
  // The working directory changes before the editor starts, so any relative path it uses falls
  // inside the temporary directory. The editor is started once and shared by the whole suite.
  static void SetUpTestSuite() {
    ASSERT_EQ(::chdir(zt::TempDir("folderdirsx11").c_str()), 0);
    StartEditor("folderdirs", "-ModuleWdwOn 1\n");
  }
  static void TearDownTestSuite() { StopEditor(); }

  // A saved container icon with the label, optionally with a manual block.
  static std::string Circuit(const char* label, bool manpage) {
    // Both answers must be queued before icon_unit, which runs the dialogs. For the label demo the
    // second answer reads 0="demo" Ok; the label is not escaped, so it must not hold a quote or
    // backslash.
    vok_script_answer("Create_Unit*", "Ok");
    vok_script_answer("Parameters*", (std::string("0=\"") + label + "\" Ok").c_str());
    unitptr icon = icon_unit(100, 100, "container", nullptr, nullptr, nullptr, guRootIcon);
    EXPECT_NE(icon, nullptr);
    std::string s = zt::Written([&](FILE* fp) { ZelSaveCircuit(fp, icon); });
    // The icon was needed only for its saved text. Removing it and clearing the script leaves the
    // root and the dialog answers clean for the next call.
    ZelRemoveIconWithWires(icon);
    vok_script_clear();
    if (manpage) {
      // The block goes in after the first line, so that line stays first in the file. With no
      // newline at all, npos + 1 wraps to 0 and the block would come before the whole text.
      size_t nl = s.find('\n');
      s = s.substr(0, nl + 1) + "#@MANPAGE\n# page\n#@END\n" + s.substr(nl + 1);
    }
    return s;
  }
  // Asks the X server for the title, not the editor. A window without a name gives an empty
  // string, so a caller can simply poll until the expected text appears.
  static std::string Title(int slot) {
    Window xw = vok_XWindow_of(gasIconWdw[slot].id);
    char* name = nullptr;
    std::string t;
    if (XFetchName(dpy, xw, &name) && name) {
      t = name;
      XFree(name);
    }
    return t;
  }
  // The colour of a point of the Modules window, as the display shows it.
  static unsigned long Pixel(int cx, int cy) {
    IconWindow* w = &gasIconWdw[ZEL_WDW_MODULES];
    Window xw = vok_XWindow_of(w->id);
    // Canvas y counts upwards from the bottom and X rows count downwards, hence the flip: with h =
    // 400 and a scale of 1, cy = 2 is row 397. The point must lie inside the window, or XGetImage
    // raises a protocol error.
    int px = static_cast<int>(cx * gfZelXScale), py = static_cast<int>((w->h - 1 - cy) * gfZelYScale);
    // Waits until the server has handled the drawing requests already sent, so the image is not
    // read too early.
    XSync(dpy, False);
    XImage* img = XGetImage(dpy, xw, px, py, 1, 1, AllPlanes, ZPixmap);
    if (!img) return ~0ul;
    unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return p;
  }
};

TEST_F(FolderDirsOnDisplay, TitlePrototypesAndExample) {
  std::string root = zt::TempDir("folderdirtree");
  // Two versions exist but only 2.1 gets circuits. The folder is added below by a path without a
  // version, so the title and the three prototypes show which directory was taken.
  for (const char* v : {"pkgx.1.0", "pkgx.2.1"}) {
    MakeDir(root + "/" + v);
    MakeDir(root + "/" + v + "/circuits");
  }
  const std::string d = root + "/pkgx.2.1";
  zt::WriteFile(d + "/circuits/demo.VOK", Circuit("demo", true));
  zt::WriteFile(d + "/circuits/other.VOK", Circuit("other", false));
  zt::WriteFile(d + "/circuits/third.VOK", Circuit("third", false));
  zt::WriteFile(d + "/synopsis", "PACKAGE pkgx\nEXPORTS demo other third\n");
  MakeDir(d + "/man");
  MakeDir(d + "/man/examples");
  // The example has the same file name as the type demo, but its icon is labelled "shown". That
  // label later tells the loaded example apart from the type itself.
  zt::WriteFile(d + "/man/examples/demo.VOK", Circuit("shown", false));

  ASSERT_EQ(ZelAppendOrWithdrawFolder(("+pkgx=" + root + "/pkgx").c_str()), 1);
  int slot = ZelFolderIndex(ZelFindFolderByName("pkgx"));
  // Slot 0 belongs to the built-in stdr, so a folder added here must have a higher one.
  ASSERT_GT(slot, 0);
  unitptr box = ZelIconBoxOfFolder(slot);
  ASSERT_EQ(NumSubiconsOf(box), 3);
  EXPECT_TRUE(ZelTypeRecordOf(searchFolderForDef("demo", slot))->flags & ZEL_TYPE_HAS_EXAMPLE);

  giPrefSaveLoadableIconsWithData = 0;
  ZelDisplayFolder(slot);
  gasIconWdw[ZEL_WDW_MODULES].visible = 1;
  UpdateWdw(&gasIconWdw[ZEL_WDW_MODULES], 1);
  ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_MODULES]);
  Pump(200);
  EXPECT_TRUE(RunUntil([&] { return Title(ZEL_WDW_MODULES) == "pkgx 2.1 [loadable-D]"; }))
      << Title(ZEL_WDW_MODULES);

  // The prototypes at their arranged places: tiles where they stand,
  // background between them.
  const unsigned long background = Pixel(2, 2);
  // The first prototype's position is kept for the click after the loop.
  float x0 = 0, y0 = 0;
  int k = 0;
  for (unitptr p = box->first; p; p = p->next, ++k) {
    float x, y;
    ZelGetIconPos(p, &x, &y);
    if (k == 0) {
      x0 = x;
      y0 = y;
    }
    // Both samples are taken 30 above the prototype's y: one 40 to the right, inside the tile, and
    // one 3 to the left, in the gap. For a prototype at (10, 200) these are (50, 230) and (7,
    // 230).
    EXPECT_NE(Pixel(static_cast<int>(x) + 40, static_cast<int>(y) + 30), background) << k;
    EXPECT_EQ(Pixel(static_cast<int>(x) - 3, static_cast<int>(y) + 30), background) << k;
  }
  EXPECT_EQ(std::string(ZelIconRecord(box->first)->label), "demo");

  // A click on the first prototype's "x" box.
  const int q = static_cast<int>(giZelSqueezeDy * gfVokCurrentFontDy + 2);
  // Going through the Circuit window first means the pointer enters the Modules window from
  // another one, wherever it stood before.
  PointerIn(ZEL_WDW_CIRCUIT, 500, 500);
  PointerIn(ZEL_WDW_MODULES, static_cast<int>(x0) + 47, static_cast<int>(y0) + 72 - q);
  zt::Click(dpy);
  Pump(200);
  unitptr shown = gasIconWdw[ZEL_WDW_CIRCUIT].shown;
  ASSERT_NE(shown, nullptr);
  bool loaded = false;
  // Only direct children are searched. The icon test comes before ZelIconRecord, and the null test
  // before strcmp, because a unit need not be an icon and an icon need not have a label.
  for (unitptr s = shown->first; s; s = s->next)
    if (isIconUnit(s) && ZelIconRecord(s)->label && std::strcmp(ZelIconRecord(s)->label, "shown") == 0) loaded = true;
  EXPECT_TRUE(loaded);
  giPrefSaveLoadableIconsWithData = 1;
}

}  // namespace
