// The editor's keys on the private display: F1 toggles the help window, F12
// hides the editor's windows until "Unhide" is pressed, Alt-3 selects
// circuit buffer 3 through the menu's selector.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "canvas/windows.h"
#include "shell/circuits.h"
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
  }
  static void TearDownTestSuite() { StopEditor(); }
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
  std::atomic<bool> saw_hidden{false};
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
  });
  KeyInCircuit(XK_F12);
  presser.join();
  EXPECT_TRUE(saw_hidden);
  EXPECT_TRUE(RunUntil([&] { return Viewable(dpy, menu); }));
}

}  // namespace
