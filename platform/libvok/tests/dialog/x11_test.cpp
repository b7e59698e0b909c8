// A real dialog window on the private display, operated with XTest events;
// the same dialog answered by a script gives the same pins.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <string>

#include "dialog_state.h"
#include "model.h"
#include "vok.h"

namespace {

constexpr const char kFmt[] = " Dimension %0:100:1i %n Name %20t %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

struct Pins {
  float dim, cancel, ok;
  std::string dim_text, name;
};

Pins pins_of(def_unittype* w) {
  Pins p;
  p.dim = *static_cast<float*>(w->out[0]->pins[0]->val);
  p.cancel = *static_cast<float*>(w->out[0]->pins[1]->val);
  p.ok = *static_cast<float*>(w->out[0]->pins[2]->val);
  p.dim_text = static_cast<const char*>(w->out[1]->pins[0]->val);
  p.name = static_cast<const char*>(w->out[2]->pins[0]->val);
  return p;
}

class Fake {
 public:
  Fake() : d_(XOpenDisplay(nullptr)) {}
  ~Fake() {
    if (d_) XCloseDisplay(d_);
  }
  Display* dpy() const { return d_; }
  void click(def_unittype* w, int entry) {
    vokdlg::Dialog* dlg = vokdlg::dialog_of(w);
    unsigned long win = 0;
    int x, y, bw, bh;
    ASSERT_TRUE(vokdlg::x11_widget_rect(*dlg, entry, &win, &x, &y, &bw, &bh));
    click_at(win, x, y, bw, bh);
  }
  void click_at(unsigned long win, int x, int y, int bw, int bh) {
    int rx, ry;
    Window child;
    XTranslateCoordinates(d_, win, DefaultRootWindow(d_), x + bw / 2, y + bh / 2, &rx, &ry, &child);
    XTestFakeMotionEvent(d_, DefaultScreen(d_), rx, ry, CurrentTime);
    XTestFakeButtonEvent(d_, 1, True, CurrentTime);
    XTestFakeButtonEvent(d_, 1, False, CurrentTime);
    XSync(d_, False);
  }
  void key(KeySym ks) {
    KeyCode kc = XKeysymToKeycode(d_, ks);
    XTestFakeKeyEvent(d_, kc, True, CurrentTime);
    XTestFakeKeyEvent(d_, kc, False, CurrentTime);
  }
  void type(const char* s) {
    for (; *s; ++s) key(static_cast<KeySym>(*s));
    XSync(d_, False);
  }

 private:
  Display* d_;
};

}  // namespace

TEST(DialogX11, TypedEntriesAndOkReachThePinsLikeTheScriptedAnswer) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  vok_init();
  vok_set_batchmode(0);
  vokdlg::set_x11_wait_limit(5000);  // a lost event fails the test instead of hanging it
  Fake fake;
  ASSERT_NE(fake.dpy(), nullptr);

  def_unittype* w = E_input_window(__LINE__, __FILE__, 0, "Parameters 20 -20 100 60", kFmt, ROOT);
  ASSERT_NE(w, nullptr);
  ASSERT_STREQ(vokdlg::dialog_of(w)->backend->name(), "x11");
  ctrl_unit(W_OPEN, w);
  ASSERT_EQ(vok_input_window_is_open(w), 1);
  EXPECT_GT(ctrl_unit(W_GETWID, w), 0);

  // The number entry: click, clear the preset "1", type 42, Tab commits.
  fake.click(w, 0);
  fake.key(XK_End);
  fake.key(XK_BackSpace);
  fake.type("42");
  fake.key(XK_Tab);
  XSync(fake.dpy(), False);
  exec_unit(w);
  EXPECT_EQ(pins_of(w).dim, 42);

  // A refused number (out of range) leaves the value and keeps the dialog waiting.
  fake.click(w, 0);
  fake.key(XK_End);
  fake.type("0");  // 420 > 100
  fake.key(XK_Return);
  XSync(fake.dpy(), False);
  exec_unit(w);
  EXPECT_EQ(pins_of(w).dim, 42);
  fake.key(XK_BackSpace);
  fake.key(XK_Return);
  XSync(fake.dpy(), False);
  exec_unit(w);

  // The text entry, then the Ok button.
  fake.click(w, 1);
  fake.type("abc");
  fake.key(XK_Return);
  XSync(fake.dpy(), False);
  exec_unit(w);
  fake.click(w, 3);
  exec_unit(w);
  Pins real = pins_of(w);
  EXPECT_EQ(real.dim, 42);
  EXPECT_EQ(real.dim_text, "42");
  EXPECT_EQ(real.name, "abc");
  EXPECT_EQ(real.cancel, 0);
  EXPECT_EQ(real.ok, 1);

  // Esc answers Cancel.
  fake.key(XK_Escape);
  XSync(fake.dpy(), False);
  exec_unit(w);
  EXPECT_EQ(pins_of(w).cancel, 1);
  EXPECT_EQ(pins_of(w).ok, 0);

  // The window is one of the window layer's; waiting for input gives the
  // caller's holds of the graphics lock up, so other threads can draw.
  int id = ctrl_unit(W_GETWID, w);
  unsigned long xwin = 0;
  int bx, by, bw, bh;
  ASSERT_TRUE(vokdlg::x11_widget_rect(*vokdlg::dialog_of(w), 3, &xwin, &bx, &by, &bw, &bh));
  EXPECT_EQ(vok_window_from_XWindow(xwin), id);
  EXPECT_STREQ(vok_wintitle_of(id), "Parameters");
  std::atomic<bool> done{false};
  std::thread runner([&] {
    vok_get_graphics();
    exec_unit(w);
    vok_release_graphics();
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  vok_get_graphics();
  EXPECT_FALSE(done) << "the dialog kept the graphics lock while it waited";
  vok_release_graphics();
  fake.click_at(xwin, bx, by, bw, bh);
  runner.join();
  EXPECT_EQ(pins_of(w).ok, 1);

  ctrl_unit(W_CLOSE, w);
  EXPECT_EQ(vok_input_window_is_open(w), 0);
  remove_unit(w);
  EXPECT_EQ(vok_wintitle_of(id), nullptr);  // removed from the window table

  // The same dialog, scripted and headless.
  vok_set_batchmode(1);
  def_unittype* s = E_input_window(__LINE__, __FILE__, 0, "Parameters 20 -20 100 60", kFmt, ROOT);
  ASSERT_STREQ(vokdlg::dialog_of(s)->backend->name(), "headless");
  vok_script_answer("Parameters", "0=42 1=\"abc\" Ok");
  exec_unit(s);
  Pins scripted = pins_of(s);
  EXPECT_EQ(scripted.dim, real.dim);
  EXPECT_EQ(scripted.dim_text, real.dim_text);
  EXPECT_EQ(scripted.name, real.name);
  EXPECT_EQ(scripted.cancel, real.cancel);
  EXPECT_EQ(scripted.ok, real.ok);
  remove_unit(s);
}

TEST(DialogX11, AShownDialogTakesAScriptedAnswer) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  vok_init();
  vok_set_batchmode(0);
  vokdlg::set_x11_wait_limit(5000);
  def_unittype* w = E_input_window(__LINE__, __FILE__, 0, "Create_Unit 20 -20 100 60", kFmt, ROOT);
  ASSERT_NE(w, nullptr);
  ASSERT_STREQ(vokdlg::dialog_of(w)->backend->name(), "x11");
  ctrl_unit(W_OPEN, w);
  vok_script_answer("Other*", "0=9 Ok");
  vok_script_answer("Create_*", "0=7 1=\"xy\" Ok");
  auto start = std::chrono::steady_clock::now();
  exec_unit(w);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  Pins p = pins_of(w);
  EXPECT_EQ(p.dim, 7);
  EXPECT_EQ(p.name, "xy");
  EXPECT_EQ(p.ok, 1);
  EXPECT_EQ(vok_script_pending(), 1);  // the answer for another title stays
  vok_script_clear();
  ctrl_unit(W_CLOSE, w);
  remove_unit(w);
}

TEST(DialogX11, ADialogsWindowIsFoundFromItsUnit) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  vok_init();
  vok_set_batchmode(0);
  def_unittype* w = E_input_window(__LINE__, __FILE__, 0, "Find_Me 20 -20 100 60", kFmt, ROOT);
  ASSERT_NE(w, nullptr);
  ctrl_unit(W_OPEN, w);
  int id = ctrl_unit(W_GETWID, w);
  EXPECT_GE(id, 0);
  EXPECT_EQ(vok_find_window_from_u(w), id);
  // Closed and opened again, as the menu around a run: the same window.
  ctrl_unit(W_CLOSE, w);
  ctrl_unit(W_OPEN, w);
  EXPECT_EQ(vok_find_window_from_u(w), id);
  ctrl_unit(W_CLOSE, w);
  remove_unit(w);
}
