// The private display is reachable and delivers real input events.
#include <gtest/gtest.h>  // before Xlib: its None and Bool macros clash with gtest

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Waits up to ms milliseconds for an event of the given type on w and leaves it in ev. Other
// events read on the way are dropped, so waits must follow the order in which the events arrive.
bool waitFor(Display* d, Window w, int type, XEvent* ev, int ms = 3000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    // XNextEvent blocks on an empty queue, so it is called only while events are pending.
    // Otherwise the deadline could not be kept.
    while (XPending(d)) {
      XNextEvent(d, ev);
      if (ev->type == type && ev->xany.window == w) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

TEST(Harness, PrivateDisplayIsNotTheUsersDisplay) {
  const char* disp = std::getenv("DISPLAY");
  ASSERT_NE(disp, nullptr) << "the Xvfb fixture did not export DISPLAY";
  // A name such as :99 has no host part before the colon.
  EXPECT_EQ(disp[0], ':') << "the test display must be a local one";
}

TEST(Harness, WindowReceivesKeyPressFromXTest) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  int evBase, errBase, major, minor;
  ASSERT_TRUE(XTestQueryExtension(d, &evBase, &errBase, &major, &minor));

  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 100, 0, 0,
                                 WhitePixel(d, DefaultScreen(d)));
  // Events are selected before mapping, or the MapNotify awaited below could be lost.
  XSelectInput(d, w, KeyPressMask | ExposureMask | StructureNotifyMask);
  XMapRaised(d, w);
  XEvent ev;
  // The server refuses the focus to a window that is not viewable, so mapping must be complete
  // first.
  ASSERT_TRUE(waitFor(d, w, MapNotify, &ev));
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  // Makes the server handle the focus change before the key is sent.
  XSync(d, False);

  KeyCode kc = XKeysymToKeycode(d, XK_a);
  ASSERT_NE(kc, 0);
  XTestFakeKeyEvent(d, kc, True, CurrentTime);
  // The release follows at once, so the key does not stay down on the display.
  XTestFakeKeyEvent(d, kc, False, CurrentTime);
  XFlush(d);

  ASSERT_TRUE(waitFor(d, w, KeyPress, &ev));
  EXPECT_EQ(XLookupKeysym(&ev.xkey, 0), static_cast<KeySym>(XK_a));

  XDestroyWindow(d, w);
  XCloseDisplay(d);
}
