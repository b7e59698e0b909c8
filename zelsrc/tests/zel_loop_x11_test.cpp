// The editor on the private display: start-up opens its windows, and real
// pointer and key events reach the focus object through the main loop.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "canvas/windows.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "canvas/events.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

// Runs the editor on the display, injects pointer, key and button events and checks which callback
// receives them. The callbacks append event codes to the shared record below, and the tests wait
// on it with RunUntil. The icon's adapt function answers probes by registering an action while the
// pointer is over its square, which ties the focus to the icon. Key and focus codes are expected
// in the adapt list, button codes in the list of the registered or the sticky action.
struct Seen {
  std::vector<int> adapt_codes;   // codes the icon's adapt method saw (probes left out)
  std::vector<int> action_codes;  // codes the registered action saw
  std::vector<int> sticky_codes;
} seen;

// Kept at file scope so that the captureless lambdas given to RunUntil can read it.
unitptr g_icon = nullptr;

int icon_action(EditorEvent* ev, void*) {
  seen.action_codes.push_back(ev->code);
  return 0;
}

int sticky_action(EditorEvent* ev, void*) {
  seen.sticky_codes.push_back(ev->code);
  return 0;
}

// Claims the pointer while it is over the icon's square.
int icon_adapt(unitptr icon) {
  EditorEvent* ev = ZelGetCurrentEvent();
  // A probe only asks who wants the pointer, so it goes on to the position check below; other
  // codes are recorded and end here.
  if (ev->code != ZEL_EV_PROBE) {
    seen.adapt_codes.push_back(ev->code);
    return 0;
  }
  float x, y;
  ZelIconPos(icon, &x, &y);
  // The square is half open: an icon at 100, 100 claims 100 up to but not including 180 on both
  // axes, so 140, 140 hits and 300, 300 misses.
  if (ev->x >= x && ev->x < x + 80 && ev->y >= y && ev->y < y + 80) ZelRegisterAction(icon_action, icon);
  return 0;
}

class EditorOnDisplay : public zt::EditorOnDisplayTest {
 protected:
  static void SetUpTestSuite() { StartEditor("x11", "-ModuleWdwOn 1 -CircuitWdwXll 200 -CircuitWdwYll 100\n"); }
  static void TearDownTestSuite() { StopEditor(); }

  static bool Has(const std::vector<int>& v, int code) {
    for (int c : v)
      if (c == code) return true;
    return false;
  }
};

TEST_F(EditorOnDisplay, WindowsAreOpen) {
  for (int k : {ZEL_WDW_MODULES, ZEL_WDW_CIRCUIT, ZEL_WDW_WIRE}) {
    EXPECT_GE(gasIconWdw[k].id, 0) << k;
    EXPECT_EQ(gasIconWdw[k].visible, 1);
    EXPECT_NE(vok_XWindow_of(gasIconWdw[k].id), 0u) << k;
    EXPECT_NE(gasIconWdw[k].shown, nullptr);
  }
  EXPECT_EQ(gasIconWdw[ZEL_WDW_CIRCUIT].shown, guRootIcon);
  EXPECT_STREQ(vok_wintitle_of(gasIconWdw[ZEL_WDW_CIRCUIT].id), "ZEL #0  : [10+a]");
  EXPECT_STREQ(vok_wintitle_of(gasIconWdw[ZEL_WDW_MODULES].id), "stdr");  // the first folder
  int x = 0, y = 0, w = 0, h = 0;
  vok_get_geometry(gasIconWdw[ZEL_WDW_CIRCUIT].id, &x, &y, &w, &h);
  EXPECT_EQ(w, 710);
  EXPECT_EQ(h, 540);
  EXPECT_EQ(vok_batchmode(), 0);
}

TEST_F(EditorOnDisplay, KeyAndClickReachTheFocusObject) {
  g_icon = icon_unit(100, 100, nullptr, nullptr, nullptr, void_unit(0, 0, ROOT), guRootIcon);
  ASSERT_NE(g_icon, nullptr);
  // Replaced before the pointer moves, so that the probes of this test reach the function above.
  g_icon->adapt = icon_adapt;
  ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);

  // Starting outside the square makes the next move a real entry, wherever the pointer stood
  // before.
  PointerTo(300, 300);
  PointerTo(140, 140);
  ASSERT_TRUE(RunUntil([] { return ZelFocusObj() == g_icon; }));
  EXPECT_TRUE(Has(seen.adapt_codes, ZEL_EV_FOCUS_GAINED));

  // XTest takes keycodes, which depend on the server's keyboard mapping, so the keysym is
  // translated first.
  KeyCode kc = XKeysymToKeycode(dpy, XK_a);
  XTestFakeKeyEvent(dpy, kc, True, CurrentTime);
  XTestFakeKeyEvent(dpy, kc, False, CurrentTime);
  XSync(dpy, False);
  ASSERT_TRUE(RunUntil([] { return Has(seen.adapt_codes, KeyPress); }));
  EXPECT_EQ(ZelGetCurrentEvent()->wdw, &gasIconWdw[ZEL_WDW_CIRCUIT]);

  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XSync(dpy, False);
  // Waiting for the release is enough for both codes: the press was sent first and must be
  // recorded by then.
  ASSERT_TRUE(RunUntil([] { return Has(seen.action_codes, ButtonRelease); }));
  EXPECT_TRUE(Has(seen.action_codes, ButtonPress));
  EXPECT_EQ(ZelFocusObj(), g_icon);

  // A sticky action gets every event; the focus stays.
  ZelRegisterStickyAction(sticky_action, nullptr);
  // This point is outside the icon's square, so the focus kept below is due to the sticky action
  // and not to the pointer's place.
  PointerTo(500, 400);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XSync(dpy, False);
  ASSERT_TRUE(RunUntil([] { return Has(seen.sticky_codes, ButtonRelease); }));
  EXPECT_TRUE(Has(seen.sticky_codes, ButtonPress));
  EXPECT_EQ(ZelFocusObj(), g_icon);
  // The sticky action has to go before the next step, since the focus would otherwise stay with
  // the icon and the wait for its loss would time out.
  ZelRegisterStickyAction(nullptr, nullptr);

  // Leaving the icon for empty canvas: the icon loses the focus.
  seen.adapt_codes.clear();
  PointerTo(520, 420);
  ASSERT_TRUE(RunUntil([] { return ZelFocusObj() == nullptr; }));
  EXPECT_TRUE(Has(seen.adapt_codes, ZEL_EV_FOCUS_LOST));
  RemoveUnit(g_icon);
}

}  // namespace
