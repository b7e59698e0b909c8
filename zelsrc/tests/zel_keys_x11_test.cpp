// The editor's keys on the private display: F1 toggles the help window, F12
// hides the editor's windows until "Unhide" is pressed, Alt-3 selects
// circuit buffer 3 through the menu's selector, Alt with a hot key presses
// its button, and the Alt keys act on the selected icons.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/wires.h"
#include "shell/circuits.h"
#include "shell/commands.h"
#include "shell/load.h"
#include "shell/menu.h"
#include "shell/prefs.h"
#include "shell/keys.h"
#include "shell/main_loop.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

bool Viewable(Display* d, unsigned long xw) {
  XWindowAttributes a;
  return xw && XGetWindowAttributes(d, xw, &a) && a.map_state == IsViewable;
}

// A viewable top-level window of that title (the runtime's windows are
// children of the root).
unsigned long ShownWindowNamed(Display* d, const char* title) {
  Window root_ret, parent;
  Window* kids = nullptr;
  unsigned n = 0;
  unsigned long found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root_ret, &parent, &kids, &n)) return 0;
  for (unsigned k = 0; k < n && !found; ++k) {
    char* name = nullptr;
    if (XFetchName(d, kids[k], &name) && name) {
      if (std::string(name) == title && Viewable(d, kids[k])) found = kids[k];
      XFree(name);
    }
  }
  if (kids) XFree(kids);
  return found;
}

unsigned long XWindowOfUnit(unitptr u) {
  int id = u ? ctrl_unit(W_GETWID, u) : -1;
  return id >= 0 ? vok_XWindow_of(id) : 0;
}

class Keys : public zt::EditorOnDisplayTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(::chdir(zt::TempDir("keysx11").c_str()), 0);
    StartEditor("keys", "");
    ASSERT_EQ(ZelAddDynamicFolder(ZEL_TESTFOLDER, "ztest"), 1);
  }
  // An icon of the test folder with nin inputs and nout outputs.
  static unitptr Pins(unitptr host, int x, int y, int nin, int nout) {
    vok_script_answer("Create_Unit*",
                      ("0=" + std::to_string(nin) + " 1=" + std::to_string(nout) + " 2=1 3=1 4=0 5=0 Ok").c_str());
    unitptr icon = icon_unit(x, y, "pins", nullptr, nullptr, nullptr, host);
    EXPECT_NE(icon, nullptr);
    RepositionLastIcon(host);
    return icon;
  }
  // The circuit emptied and shown.
  static void EmptyCircuit() {
    ZelSetCurrentCircuit(0);
    gasIconWdw[ZEL_WDW_CIRCUIT].shown = guRootIcon;
    ZelCmdClear(1);
    Pump();
  }
  static void TearDownTestSuite() {
    // The pointer out of the way of the next program's windows.
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), DisplayWidth(dpy, 0) - 1, DisplayHeight(dpy, 0) - 1, CurrentTime);
    XSync(dpy, False);
    StopEditor();
  }
  // Function keys are the main loop's when typed in the Circuit window.
  static void KeyInCircuit(KeySym ks) {
    zt::PointerToCircuit(dpy, 20, 20);
    Pump();
    zt::Key(dpy, ks);
    Pump(200);
  }
  // The menu keeps the events while the pointer is inside: the key is typed
  // on the way through it, and the menu handles both when the loop runs.
  static void AltKeyInMenu(KeySym ks) {
    const IconWindow& m = gasIconWdw[ZEL_WDW_MENU];
    zt::PointerToWindow(dpy, ZEL_WDW_MENU, m.w / 2, m.h / 2);
    zt::Key(dpy, ks, XK_Alt_L);
    zt::PointerToCircuit(dpy, 20, 20);
    Pump(200);
  }
  // Runs the loop until the helper thread is through, then joins it: a key
  // that a busy machine delivers late still opens its dialog while the
  // helper waits for it, not after the helper gave up.
  void JoinWhileRunning(std::thread& t, const std::atomic<bool>& through, int seconds = 40) {
    RunUntil([&] { return through.load(); }, seconds);
    zt::JoinAnswer(t);
  }
};

TEST_F(Keys, F1TogglesTheHelpWindow) {
  ASSERT_NE(guF1Window, nullptr);
  EXPECT_EQ(giF1WindowIsClosed, 1);
  KeyInCircuit(XK_F1);
  EXPECT_EQ(giF1WindowIsClosed, 0);
  EXPECT_TRUE(RunUntil([] { return Viewable(dpy, XWindowOfUnit(guF1Window)); }));
  KeyInCircuit(XK_F1);
  EXPECT_EQ(giF1WindowIsClosed, 1);
  EXPECT_FALSE(Viewable(dpy, XWindowOfUnit(guF1Window)));
}

TEST_F(Keys, AltDigitSelectsACircuitBuffer) {
  const int before = ZelGetCurrentCircuit();
  AltKeyInMenu(XK_3);
  EXPECT_TRUE(RunUntil([] { return ZelGetCurrentCircuit() == 3; })) << ZelGetCurrentCircuit();
  AltKeyInMenu(XK_0 + before);
  EXPECT_TRUE(RunUntil([&] { return ZelGetCurrentCircuit() == before; }));
}

TEST_F(Keys, F12HidesUntilUnhide) {
  const unsigned long circuit = vok_XWindow_of(gasIconWdw[ZEL_WDW_CIRCUIT].id);
  const unsigned long menu = vok_XWindow_of(gasIconWdw[ZEL_WDW_MENU].id);
  ASSERT_TRUE(Viewable(dpy, menu));
  // F12 runs the hide window until its button is pressed: a second
  // connection watches the editor's windows and presses "Unhide".
  std::atomic<bool> saw_hidden{false}, through{false};
  std::thread presser([&] {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    unsigned long hide = 0;
    while (std::chrono::steady_clock::now() < end) {
      hide = ShownWindowNamed(d, ".");
      if (hide && !Viewable(d, menu)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    saw_hidden = hide && !Viewable(d, menu) && !Viewable(d, circuit);
    XWindowAttributes a;
    if (hide && XGetWindowAttributes(d, hide, &a)) {
      Window child;
      int rx = 0, ry = 0;
      XTranslateCoordinates(d, hide, DefaultRootWindow(d), a.width / 2, a.height / 2, &rx, &ry, &child);
      XTestFakeMotionEvent(d, -1, rx, ry, 0);
      XTestFakeButtonEvent(d, 1, True, 0);
      XTestFakeButtonEvent(d, 1, False, 0);
      XFlush(d);
    }
    XCloseDisplay(d);
    through = true;
  });
  KeyInCircuit(XK_F12);
  JoinWhileRunning(presser, through);
  EXPECT_TRUE(saw_hidden);
  EXPECT_TRUE(RunUntil([&] { return Viewable(dpy, menu); }));
}

TEST_F(Keys, AltWithAHotKeyPressesThatButton) {
  ZelClearDispatchRecord();
  std::atomic<bool> answered{false};
  std::thread user = zt::AnswerDialog("Find", {zt::ClickOn("Quit")}, &answered, 30);
  AltKeyInMenu(XK_f);  // "Find"
  JoinWhileRunning(user, answered);
  EXPECT_TRUE(answered);
  const std::vector<int>& r = ZelDispatchRecord();
  EXPECT_NE(std::find(r.begin(), r.end(), ZEL_CMD_FIND), r.end());
  EXPECT_EQ(*ZelValuePin(guMenue, 0, ZEL_CMD_FIND), 0);  // released after the search
}

// Alt-- wraps the selected icon into a container, Alt-+ unwraps it; Alt-z
// disables and enables the selected icon's unit.
TEST_F(Keys, AltKeysWrapUnwrapAndDisableTheSelection) {
  EmptyCircuit();
  unitptr src = Pins(guRootIcon, 40, 200, 0, 1);
  unitptr mid = Pins(guRootIcon, 160, 200, 1, 0);
  ASSERT_NE(wire_unit(src, mid, ZelWrappedUnit(src)->out[0], ZelWrappedUnit(mid)->inp[0], 0, 2, guRootIcon), nullptr);
  RepositionLastIcon(guRootIcon);
  ZelDeselectAllSubicons(guRootIcon);
  ZelSelectIcon(mid);

  auto disabled = [](unitptr icon) { return (ZelWrappedUnit(icon)->flags & VOK_F_DISABLED) != 0; };
  AltKeyInMenu(XK_z);
  EXPECT_TRUE(RunUntil([&] { return disabled(mid); }));
  EXPECT_FALSE(disabled(src));
  AltKeyInMenu(XK_z);
  EXPECT_TRUE(RunUntil([&] { return !disabled(mid); }));

  AltKeyInMenu(XK_minus);
  ASSERT_TRUE(RunUntil([&] { return mid->host != guRootIcon; }));
  unitptr box = mid->host;
  EXPECT_EQ(box->host, guRootIcon);
  EXPECT_TRUE(isIconUnit(box));
  AltKeyInMenu(XK_plus);
  EXPECT_TRUE(RunUntil([&] { return mid->host == guRootIcon; }));
  EXPECT_EQ(ZelWrappedUnit(mid)->inp[0]->pins[0]->writer, ZelWrappedUnit(src)->out[0]->pins[0]);
}

// Alt-, routes the wires of the shown circuit again (a wire given a far
// detour is drawn short), behind the "optimizing wires..." box.
TEST_F(Keys, AltCommaReroutesTheWires) {
  EmptyCircuit();
  unitptr src = Pins(guRootIcon, 40, 200, 0, 1);
  unitptr dst = Pins(guRootIcon, 200, 200, 1, 0);
  unitptr w = wire_unit(src, dst, ZelWrappedUnit(src)->out[0], ZelWrappedUnit(dst)->inp[0], 0, 2, guRootIcon);
  ASSERT_NE(w, nullptr);
  RepositionLastIcon(guRootIcon);
  WireRecord* r = ZelWireRecord(w);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->shape, nullptr);
  r->shape->y = 5000;  // far above both icons
  std::atomic<bool> answered{false};
  std::thread user = zt::AnswerDialog("Info", {zt::ClickOn("OK")}, &answered, 30);
  AltKeyInMenu(XK_comma);
  JoinWhileRunning(user, answered);
  EXPECT_TRUE(answered);
  EXPECT_LT(r->shape->y, 1000);
}

// With the menu's Hide toggle on, "Unhide" brings back the command menu but
// not the Circuit window.
TEST_F(Keys, F12WithHideOnBringsBackOnlyTheMenu) {
  ZelCmdHide(1, guMenue);
  Pump();
  const unsigned long circuit = vok_XWindow_of(gasIconWdw[ZEL_WDW_CIRCUIT].id);
  const unsigned long menu = vok_XWindow_of(gasIconWdw[ZEL_WDW_MENU].id);
  ASSERT_TRUE(Viewable(dpy, menu));
  // The hide window lies over the menu: after "Unhide" the pointer rests in
  // the menu, whose loop keeps the events until the pointer leaves, as a
  // user's next move does.
  std::atomic<bool> answered{false}, away{false};
  std::thread user([&] {
    std::thread a = zt::AnswerDialog(".", {zt::ClickOn("Unhide Zel")}, &answered, 30);
    a.join();
    if (Display* d = XOpenDisplay(nullptr)) {
      XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, 1500, 1100);
      XSync(d, False);
      XCloseDisplay(d);
    }
    away = true;
  });
  const IconWindow& m = gasIconWdw[ZEL_WDW_MENU];
  zt::PointerToWindow(dpy, ZEL_WDW_MENU, m.w / 2, m.h / 2);
  zt::Key(dpy, XK_F12);
  JoinWhileRunning(user, away);
  EXPECT_TRUE(answered);
  EXPECT_TRUE(RunUntil([&] { return Viewable(dpy, menu); }));
  Pump();
  EXPECT_FALSE(Viewable(dpy, circuit));
  ZelCmdHide(0, guMenue);
  Pump();
  EXPECT_TRUE(RunUntil([&] { return Viewable(dpy, vok_XWindow_of(gasIconWdw[ZEL_WDW_CIRCUIT].id)); }));
}

}  // namespace
