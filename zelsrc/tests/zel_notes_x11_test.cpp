// Add Note on the private display: a real click on the command button, a
// real click in the Circuit window, the Edit_Note dialog answered with real
// keys, and the note's pixels in the window.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "canvas/annotations.h"
#include "canvas/note_edit.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "canvas/events.h"
#include "shell/main_loop.h"
#include "shell/menu.h"
#include "shell/startup.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

// A top-level window whose name contains the text, or 0.
Window FindNamed(Display* dpy, Window w, const char* part) {
  char* name = nullptr;
  if (XFetchName(dpy, w, &name) && name) {
    bool hit = std::strstr(name, part) != nullptr;
    XFree(name);
    XWindowAttributes a;
    if (hit && XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(dpy, w, &root, &parent, &kids, &n)) {
    for (unsigned k = 0; k < n && !found; ++k) found = FindNamed(dpy, kids[k], part);
    if (kids) XFree(kids);
  }
  return found;
}

using zt::Key;

// Answers the Edit_Note dialog like a user: pointer in, Tab to the title,
// the title typed, Alt-Return for Ok. Uses a display connection of its own.
void AnswerEditNote(std::atomic<int>* state) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    *state = -1;
    return;
  }
  Window w = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!w && std::chrono::steady_clock::now() < end) {
    w = FindNamed(dpy, DefaultRootWindow(dpy), "Edit_Note");
    if (!w) usleep(50000);
  }
  if (!w) {
    *state = -2;
    XCloseDisplay(dpy);
    return;
  }
  usleep(200000);
  XWindowAttributes a;
  XGetWindowAttributes(dpy, w, &a);
  int rx, ry;
  Window child;
  XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), a.width / 2, 4, &rx, &ry, &child);
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx, ry, CurrentTime);
  XSync(dpy, False);
  usleep(200000);
  Key(dpy, XK_Tab);
  for (KeySym ks : {XK_h, XK_e, XK_l, XK_l, XK_o}) Key(dpy, ks);
  Key(dpy, XK_Return, XK_Alt_L);
  *state = 1;
  XCloseDisplay(dpy);
}

class AddNoteOnDisplay : public zt::EditorOnDisplayTest {
 protected:
  static void SetUpTestSuite() { StartEditor("notes-x11", "-CircuitWdwXll 200 -CircuitWdwYll 100\n"); }
  static void TearDownTestSuite() { StopEditor(); }

  void Click() {
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
  }

};

TEST_F(AddNoteOnDisplay, ClickButtonThenCircuitThenTypeTitle) {
  IconWindow* cw = &gasIconWdw[ZEL_WDW_CIRCUIT];
  ASSERT_GE(cw->id, 0);
  // The command menu in its window.
  unitptr menu = ZelCreateMenuUnit(ZEL_MENU_COMMANDS, gacZelCommands);
  ASSERT_NE(menu, nullptr);
  ctrl_unit(W_OPEN, menu);
  IconWindow* mw = &gasIconWdw[ZEL_WDW_MENU];
  mw->shown = menu;
  mw->id = ctrl_unit(W_GETWID, menu);
  mw->visible = 1;
  ASSERT_GE(mw->id, 0);
  for (int k = 0; k < 50 && !vok_XWindow_of(mw->id); ++k) usleep(20000);

  // Press Add Note: the sticky action waits for the location.
  vok_warp_pointer_to_button("Add Note", menu);
  XSync(dpy, False);
  usleep(100000);
  Click();
  ASSERT_TRUE(RunUntil([] { return ZelRegisteredAction() == FinishAddNote; }, 10));
  EXPECT_EQ(ZelActionIsSticky(), 1);

  // A click in the Circuit window opens the Edit_Note dialog there.
  std::atomic<int> answered{0};
  std::thread user(AnswerEditNote, &answered);
  PointerTo(200, 150);
  usleep(100000);
  Click();
  auto notes = [] { return ZelAnnotationRecord(ZelAnnotationUnitOf(guRootIcon)); };
  bool done = RunUntil([&] { return answered != 0 && ZelRegisteredAction() != FinishAddNote && notes(); }, 30);
  user.join();
  ASSERT_EQ(answered.load(), 1);
  ASSERT_TRUE(done);
  AnnotationRecord* r = notes();
  ASSERT_EQ(r->n, 1);
  EXPECT_EQ(r->x[0], 200);
  EXPECT_EQ(r->y[0], 150);
  EXPECT_STREQ(r->title[0], "hello");
  EXPECT_EQ(r->attr[0] & 0x7ffu, 0u);  // right of a point anchor, short pointer

  // Its pixels: the pointer line right of the anchor and the text beyond it.
  r->attr[0] &= ~ZEL_NOTE_HIGHLIGHT;
  std::vector<unsigned char> rgb(3 * cw->w * cw->h);
  auto pixel = [&](int x, int y) {
    const unsigned char* p = &rgb[3 * (y * cw->w + x)];
    return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
  };
  bool grabbed = false;
  for (int k = 0; k < 100 && !grabbed; ++k) {
    ZelRedrawIconWdw(cw);
    if (vok_XFlush) vok_XFlush();
    vok_winset(cw->id);
    grabbed = vok_read_rgb_rect(rgb.data(), cw->w, cw->h) && pixel(208, 150) == vok_rgb_of_color(0);
    if (!grabbed) vok_sleep(0.05f);
  }
  ASSERT_TRUE(grabbed);
  EXPECT_EQ(pixel(300, 300), vok_rgb_of_color(13));
  int x0, y0, x1, y1;
  getAnnoteFrameOrBoundingBox(&x0, &y0, &x1, &y1, nullptr, 0, r, nullptr);
  EXPECT_EQ(x0, 222);
  int ink = 0;
  for (int x = x0; x < x1; ++x)
    for (int y = y0; y < y1; ++y) ink += pixel(x, y) == vok_rgb_of_color(0);
  EXPECT_GT(ink, 10);
  ZelRemoveMenuUnit(menu);
  mw->shown = nullptr;
  mw->visible = 0;
  mw->id = -1;
}

}  // namespace
