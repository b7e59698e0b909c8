// An icon's "c" and "m" buttons on the private display, driven by XTest: the
// command menu opens under the pointer and its Name item opens the naming
// dialog; "m" on a container opens its user dialog, and Ok rebuilds the
// container from the changed variables.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "canvas/events.h"
#include "canvas/hot_zones.h"
#include "canvas/popup.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/main_loop.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

// Types keys into the next viewable top-level window whose title starts with
// the given one, from a
// thread of its own while the editor's thread waits in that dialog.
class Answerer {
 public:
  using Keys = std::vector<std::pair<KeySym, KeySym>>;  // (key, modifier)
  Answerer(const char* title, Keys keys) : title_(title), keys_(std::move(keys)), th_([this] { Loop(); }) {}
  ~Answerer() { Finish(); }
  // Waits for the thread; true when the window appeared and was answered.
  bool Finish() {
    if (th_.joinable()) th_.join();
    return answered_;
  }

 private:
  Window Find(Display* d) {
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return 0;
    for (unsigned k = 0; k < n && !found; ++k) {
      XWindowAttributes a;
      char* name = nullptr;
      if (!XGetWindowAttributes(d, kids[k], &a) || a.map_state != IsViewable) continue;
      if (XFetchName(d, kids[k], &name) && name) {
        if (std::strncmp(name, title_, std::strlen(title_)) == 0) found = kids[k];
        XFree(name);
      }
    }
    if (kids) XFree(kids);
    return found;
  }
  void Loop() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    Window w = 0;
    // The machine is shared: the dialog may take long to appear.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(w = Find(d)) && std::chrono::steady_clock::now() < end) usleep(20000);
    if (w) {
      XWindowAttributes a;
      XGetWindowAttributes(d, w, &a);
      int rx, ry;
      Window child;
      XTranslateCoordinates(d, w, DefaultRootWindow(d), a.width / 2, a.height / 2, &rx, &ry, &child);
      XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
      XSync(d, False);
      usleep(200000);
      for (const auto& k : keys_) {
        zt::Key(d, k.first, k.second);
        usleep(50000);
      }
      answered_ = true;
    }
    XCloseDisplay(d);
  }
  const char* title_;
  Keys keys_;
  std::atomic<bool> answered_{false};
  std::thread th_;
};

class IconButtons : public zt::EditorOnDisplayTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(::chdir(zt::TempDir("popupcmdsx11").c_str()), 0);
    StartEditor("popupcmds", "-ModuleWdwOn 1 -CircuitWdwXll 300 -CircuitWdwYll 100\n");
    // The probe's folder (zt::LoadTestFolder would set up a batch editor).
    ASSERT_EQ(ZelAddDynamicFolder(ZEL_TESTFOLDER, "ztest"), 1);
  }
  static void TearDownTestSuite() { StopEditor(); }
  void TearDown() override {
    while (guRootIcon->first) RemoveUnit(guRootIcon->first);
    ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
    Pump();
  }
  // The point of the open command menu on item k (from the top).
  static void ItemPoint(const ZelPopupMenu* m, int k, int* x, int* y) {
    *x = static_cast<int>((m->x1 + m->x2) / 2);
    *y = static_cast<int>(m->y2 - (k + 0.5f) * gfVokCurrentFontDy / gfZelYScale);
  }
};

TEST_F(IconButtons, NameFromTheCommandMenuOpensTheNamingDialog) {
  unitptr icon = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  zel_set_iconlabel(icon, "box");
  ZelSetIconPos(icon, 100, 200);
  ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
  PointerTo(500, 450);
  Pump();
  const int cx = 162, cy = 272;  // the icon at (100, 200): its "c" button
  PointerTo(cx, cy);
  ASSERT_TRUE(RunUntil([&] { return ZelFocusObj() == icon && ZelRegisteredAction() == FileIOAction; }));
  EXPECT_STREQ(ZelLastCommandPick()->commands, "Adapt,Define,Name,Save,Load,Misc");

  Press();
  const ZelPopupMenu* menu = ZelLastCommandPick()->popup;
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->shown);
  EXPECT_EQ(menu->items, 6);
  int nx, ny;
  ItemPoint(menu, 2, &nx, &ny);
  DragTo(ZEL_WDW_CIRCUIT, cx, cy, nx, ny);
  EXPECT_EQ(ZelLastCommandPick()->popup->highlight, 2);

  // The naming dialog: its text cleared, a name typed, Ok.
  Answerer answer("Choice", {{XK_Tab, NoSymbol},
                             {XK_t, XK_Control_L},
                             {XK_k, XK_Control_L},
                             {XK_a, NoSymbol},
                             {XK_b, NoSymbol},
                             {XK_c, NoSymbol},
                             {XK_Return, XK_Alt_L}});
  Release();
  EXPECT_TRUE(answer.Finish()) << "no naming dialog";
  EXPECT_TRUE(RunUntil([&] { return ZelIconRecord(icon)->user_name != nullptr; }));
  EXPECT_STREQ(ZelIconRecord(icon)->user_name, "abc");
  EXPECT_STREQ(ZelWrappedUnit(icon)->name, "abc");
  EXPECT_EQ(ZelLastCommandPick()->popup, nullptr);  // the menu is gone
}

// A container with the variable gain (3) holding a probe whose name is @gain.
const char kContainer[] = R"(
BEGIN container { %100,200 #<A NAME=container0></A>
INTERFACE:   {s1}{s1}
LABEL:       box
VARNAME_DEFS:  "gain"
#
# USE DIALOG:
#
" gain %40t %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H "
#
# USE VARIABLES:
#
------
t "3"
v 0
v 0
------

#
# CONFIGURE WITH:
#
t "box"
v 0
v 1
------

BEGIN probe { %60,60 #<A NAME=probe0:0></A>
INTERFACE:   {s1}{s1}
LABEL:       probe|unit
------
#
# CREATE WITH:
#
v 1
t "1"
t "@gain"
v 0
v 0
v 1
------
ENDOF probe }
ENDOF container }
)";

TEST_F(IconButtons, ModifyOnAContainerOpensItsUserDialogAndOkRebuildsIt) {
  FILE* fp = fmemopen(const_cast<char*>(kContainer), sizeof kContainer - 1, "r");
  ASSERT_NE(fp, nullptr);
  load_icon_unit(fp, guRootIcon);
  std::fclose(fp);
  unitptr icon = guRootIcon->first;
  ASSERT_TRUE(isIconUnit(icon));
  ASSERT_NE(ZelIconRecord(icon)->user_dialog, nullptr);
  FolderSlot* folder = ZelFindFolderByName("ztest");
  ASSERT_NE(folder, nullptr);
  auto* name = static_cast<char*>(dlsym(folder->info->handle, "ztest_name"));
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "3");  // the probe was made with the variable's value
  ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
  PointerTo(500, 450);
  Pump();
  const int mx = 132, my = 272;  // the "m" button
  PointerTo(mx, my);
  ASSERT_TRUE(RunUntil([&] { return ZelFocusObj() == icon && ZelRegisteredAction() == ModifyIconAction; }));
  Answerer answer("Create_Unit", {{XK_Tab, NoSymbol},
                                  {XK_t, XK_Control_L},
                                  {XK_k, XK_Control_L},
                                  {XK_5, NoSymbol},
                                  {XK_Return, XK_Alt_L}});
  zt::Click(dpy);
  Pump();
  EXPECT_TRUE(answer.Finish()) << "no user dialog";
  // The rebuilt container stands in the old one's place with the new value.
  EXPECT_TRUE(RunUntil([&] { return std::strcmp(name, "5") == 0; }, 20)) << name;
  unitptr now = guRootIcon->first;
  ASSERT_TRUE(isIconUnit(now));
  EXPECT_EQ(now->next, nullptr);
  EXPECT_STREQ(ZelTextOfField(ZelIconRecord(now)->user_dialog, 1), "5");
  EXPECT_TRUE(isIconUnit(now->first));  // the probe, made anew
}

}  // namespace
