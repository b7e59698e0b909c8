// Program units on the private Xvfb: mouse presses from XTest reach an object's
// interact callback, which runs a callback unit of the circuit; Esc typed
// during an endless program loop stops it through the user-break check.
#include <gtest/gtest.h>  // before Xlib

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "prog_test_util.h"
#include "vok_event_pump.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using progtest::messages;

std::atomic<bool> g_watchdog{false};
int escOrWatchdog() { return vok_check_user_break() || g_watchdog.load(); }

class ProgX11 : public progtest::CircuitTest {
 protected:
  static void SetUpTestSuite() {
    startRuntime(false);
    vok_init_X11();
    ASSERT_EQ(vok_X11_is_open(), 1) << "no display: the Xvfb fixture must be running";
  }
  static Display* dpy() { return vok_XDisplay(); }

  static bool pump(const std::function<bool()>& done, int ms = 3000) { return vokt::pumpEvents(done, ms); }
  static void clickAt(Window w, int x, int y) {
    Window child;
    int rx, ry;
    XTranslateCoordinates(dpy(), w, DefaultRootWindow(dpy()), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy(), DefaultScreen(dpy()), rx, ry, CurrentTime);
    XTestFakeButtonEvent(dpy(), 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy(), 1, False, CurrentTime);
    XSync(dpy(), False);
  }
};

TEST_F(ProgX11, PressReachesTheObjectAndRunsTheCallbackUnit) {
  def_unittype* counter = prog_unit(1, 1, 1, 1, "....", "method main(out float n) { n = n + 1; }", circuit_);
  ASSERT_TRUE(counter) << messages();
  ASSERT_EQ(vok_name_unit("onclick", counter), 1);
  def_unittype* u = prog_unit(1, 1, 1, 1, "....",
                              "#import <vtest>\n"
                              "Spot s;\n"
                              "void init() { s = Spot(\"VOK:spotwin -20 -20 200 150\", 20, 20, \"onclick\"); }\n"
                              "method main(out float hits, out float x, out float y, out float hostOk) {\n"
                              "  hits = s.hits; x = s.x; y = s.y; hostOk = s.hostOk;\n"
                              "}\n",
                              circuit_);
  ASSERT_TRUE(u) << messages();
  int id = vok_find_window_from_title("spotwin");
  ASSERT_NE(id, VOK_NO_WINDOW);
  Window xw = vok_XWindow_of(id);
  ASSERT_NE(xw, 0u);
  vok_record_primitives(id, 1);
  pump([] { return false; }, 200);  // map and expose
  clickAt(xw, 60, 50);
  ASSERT_TRUE(pump([&] {
    exec_unit(u);
    return out(u, 0) >= 1;
  }));
  EXPECT_EQ(out(u, 0), 1.0f);  // the release does not count as a press
  float dx, dy;
  vok_winset(id);
  vok_pix_to_dat2f(60, 50, &dx, &dy);
  EXPECT_FLOAT_EQ(out(u, 1), dx);
  EXPECT_FLOAT_EQ(out(u, 2), dy);
  EXPECT_EQ(out(u, 3), 1.0f);        // the callback ran as the program's, with its host
  EXPECT_EQ(out(counter, 0), 1.0f);  // the callback unit beside the program ran
  // The window was redrawn with the spot at its new place.
  vok_prim p;
  bool found = false;
  int w, h;
  vok_getsize(&w, &h);
  for (int i = 0; vok_recorded_prim(id, i, &p); ++i)
    if (p.kind != VOK_PRIM_CLEAR && p.color == 2 && p.n >= 1 && std::abs(p.pts[0] - 60) <= 5 &&
        std::abs((h - 1 - p.pts[1]) - 50) <= 5)
      found = true;
  EXPECT_TRUE(found);
  remove_unit(u);
  // Events of the window reach no freed object.
  clickAt(xw, 100, 100);
  pump([] { return false; }, 200);
  EXPECT_EQ(out(counter, 0), 1.0f);
  vok_winclose_id(id);
}

// The window takes the events of its objects' handler: an exposure of it
// still redraws the objects.
TEST_F(ProgX11, ExposureRedrawsTheObjects) {
  def_unittype* u = prog_unit(1, 1, 1, 1, "....",
                              "#import <vtest>\n"
                              "Spot s;\n"
                              "void init() { s = Spot(\"VOK:exposed -20 -200 120 100\", 30, 40); }\n"
                              "method main() {}\n",
                              circuit_);
  ASSERT_TRUE(u) << messages();
  int id = vok_find_window_from_title("exposed");
  ASSERT_NE(id, VOK_NO_WINDOW);
  Window xw = vok_XWindow_of(id);
  ASSERT_NE(xw, 0u);
  vok_record_primitives(id, 1);
  pump([] { return false; }, 200);
  auto spotDrawn = [id] {
    vok_prim p;
    for (int i = 0; vok_recorded_prim(id, i, &p); ++i)
      if (p.kind != VOK_PRIM_CLEAR && p.color == 2) return true;
    return false;
  };
  vok_record_reset(id);
  XClearArea(dpy(), xw, 0, 0, 0, 0, True);
  EXPECT_TRUE(pump(spotDrawn));
  remove_unit(u);
  vok_winclose_id(id);
}

TEST_F(ProgX11, EscStopsAnEndlessProgram) {
  int id = vok_open_window(-240, -20, 120, 80, "esc target");
  Window xw = vok_XWindow_of(id);
  pump([] { return false; }, 200);
  XSetInputFocus(dpy(), xw, RevertToParent, CurrentTime);
  XSync(dpy(), False);
  def_unittype* u = prog_unit(1, 1, 1, 1, "....", "int n;\nmethod main(out float r) { while (1) { n++; r = n; } }",
                              circuit_);
  ASSERT_TRUE(u) << messages();
  g_watchdog = false;
  vok_usrbreak = escOrWatchdog;  // the watchdog only keeps a failing test from hanging
  // Another client types Esc while the program runs.
  std::atomic<bool> sent{false};
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), True, CurrentTime);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), False, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    sent = true;
  });
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) g_watchdog = true;
  });
  auto t0 = std::chrono::steady_clock::now();
  int r = exec_unit(circuit_);
  done = true;
  watchdog.join();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  typist.join();
  EXPECT_TRUE(sent);
  EXPECT_FALSE(g_watchdog.load()) << "Esc did not stop the program";
  EXPECT_EQ(r, 0);  // the break ends the step; the process goes on
  EXPECT_GT(out(u, 0), 0.0f);
  EXPECT_LT(ms, 9000);
  vok_winclose_id(id);
}

}  // namespace
