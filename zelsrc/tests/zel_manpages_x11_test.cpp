// Manual pages on the private display: text pages in the editor's second
// window, one at a time at the same place, ended by their Ok, and the page
// of a prototype opened from its help box.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "canvas/draw.h"
#include "canvas/icon_draw.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/icons.h"
#include "shell/folder_menu.h"
#include "shell/manpages.h"
#include "shell/startup.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

class ManPagesOnDisplay : public zt::EditorOnDisplayTest {
 protected:
  static void SetUpTestSuite() {
    home_ = zt::TempDir("manx11-home");
    ASSERT_EQ(::chdir(home_.c_str()), 0);
    std::string cmd = "mkdir -p '" + home_ + "/man/cat3'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    zt::WriteFile(home_ + "/first.3", "first page\n");
    zt::WriteFile(home_ + "/second.3", "second page\n");
    StartEditor("manpages", "-ZelHome " + home_ + "\n-ModuleWdwOn 1\n");
    // A page keeps the events while the pointer is in it: the pointer starts
    // away from where the pages open, wherever an earlier program left it.
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), DisplayWidth(dpy, 0) - 1, DisplayHeight(dpy, 0) - 1, CurrentTime);
    XSync(dpy, False);
  }
  static void TearDownTestSuite() { StopEditor(); }
  void TearDown() override { ZelSetManPage(nullptr, 0); }

  static int PageWindow() { return gasIconWdw[ZEL_WDW_CLIPBOARD].visible ? gasIconWdw[ZEL_WDW_CLIPBOARD].id : -999; }
  static std::string TitleOf(int id) {
    char* name = nullptr;
    std::string t;
    if (XFetchName(dpy, vok_XWindow_of(id), &name) && name) {
      t = name;
      XFree(name);
    }
    return t;
  }
  static std::string home_;
};
std::string ManPagesOnDisplay::home_;

TEST_F(ManPagesOnDisplay, ASecondPageTakesThePlaceOfTheFirst) {
  ASSERT_EQ(ZelDisplayNroffManPage((home_ + "/first.3").c_str(), "Manpage:"), 1);
  Pump(200);
  const int first = PageWindow();
  ASSERT_GE(first, 0);
  EXPECT_EQ(TitleOf(first), "Manpage:");
  int x1 = 0, y1 = 0, w1 = 0, h1 = 0;
  vok_get_geometry(first, &x1, &y1, &w1, &h1);
  const int height = vok_height_of_text_widget(guCurrentManPage);

  ASSERT_EQ(ZelDisplayNroffManPage((home_ + "/second.3").c_str(), "Info:"), 1);
  Pump(200);
  const int second = PageWindow();
  ASSERT_GE(second, 0);
  EXPECT_EQ(vok_find_u_from_window(first), nullptr) << "the first page stays";
  EXPECT_EQ(TitleOf(second), "Info:");
  int x2 = 0, y2 = 0, w2 = 0, h2 = 0;
  vok_get_geometry(second, &x2, &y2, &w2, &h2);
  EXPECT_EQ(x2, x1);
  EXPECT_EQ(y2 + h2, y1 + h1);
  EXPECT_EQ(giCurrentManPageHeight, height);

  // Its Ok ends it and frees the second window.
  // (The page keeps the events while the pointer is in it.)
  vok_warp_pointer_to_button("Ok", guCurrentManPage);
  XSync(dpy, False);
  zt::Click(dpy);
  EXPECT_TRUE(RunUntil([] { return guCurrentManPage == nullptr; }));
  EXPECT_EQ(gasIconWdw[ZEL_WDW_CLIPBOARD].visible, 0);
  EXPECT_EQ(gasIconWdw[ZEL_WDW_CLIPBOARD].id, -999);
  EXPECT_EQ(gasIconWdw[ZEL_WDW_CLIPBOARD].shown, nullptr);
}

TEST_F(ManPagesOnDisplay, APrototypesHelpBoxOpensItsPage) {
  int slot = -1;
  for (int k = 0; k < NUMICONFOLDERS; ++k)
    if (searchFolderForDef("container", k)) slot = k;
  ASSERT_GE(slot, 0);
  ZelDisplayFolder(slot);
  gasIconWdw[ZEL_WDW_MODULES].visible = 1;
  UpdateWdw(&gasIconWdw[ZEL_WDW_MODULES], 1);
  ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_MODULES]);
  Pump(200);
  unitptr proto = ZelIconBoxOfFolder(slot)->first;
  ASSERT_NE(proto, nullptr);
  ASSERT_NE(ZelIconRecord(proto)->def->manpage, nullptr);
  zt::WriteFile(home_ + "/man/cat3/" + ZelIconRecord(proto)->def->manpage + ".3", "THE PAGE(3)\n");
  float x = 0, y = 0;
  ZelGetIconPos(proto, &x, &y);
  const int q = static_cast<int>(giZelSqueezeDy * gfVokCurrentFontDy + 2);
  PointerIn(ZEL_WDW_CIRCUIT, 500, 500);
  PointerIn(ZEL_WDW_MODULES, static_cast<int>(x) + 62, static_cast<int>(y) + 72 - q);
  zt::Click(dpy);
  EXPECT_TRUE(RunUntil([] { return guCurrentManPage != nullptr; }));
  const int page = PageWindow();
  ASSERT_GE(page, 0);
  EXPECT_EQ(TitleOf(page), "Manpage:");
}

}  // namespace
