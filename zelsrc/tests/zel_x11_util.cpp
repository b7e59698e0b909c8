/*
 * Drives a live editor the way a user would: input is faked through XTest on a separate display
 * connection, and the editor's loop is stepped by hand until the effects show. Pump and
 * RunLoopUntil do the stepping on the test thread. A dialog is answered from a second thread,
 * which finds the window by title, looks up buttons under the graphics lock and reports through an
 * atomic flag. That thread must be joined with JoinAnswer, which gives up the lock meanwhile.
 */
#include <gtest/gtest.h>  // before Xlib

#include "zel_x11_util.h"

#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "canvas/windows.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "zel_test_util.h"

namespace zt {

ZelLoopState* StartEditorOnDisplay(const std::string& name, const std::string& init) {
  std::string dir = TempDir(name);
  WriteFile(dir + "/init", init);
  // The argument text and argv are static, so they stay valid after this function returns.
  static std::string init_arg;
  init_arg = "-@" + dir + "/init";
  static char* argv[] = {const_cast<char*>("zel"), nullptr, const_cast<char*>("-f"),
                         const_cast<char*>("/nonexistent"), nullptr};
  // Set on each call, since assigning init_arg may have moved its characters. The count passed
  // below is 4, and argv[4] is the closing null.
  argv[1] = init_arg.data();
  ZelLoopArgs args{};
  // Here -1 is the result that lets the start go on; any other value ends it without a loop.
  if (ZelStartUp(4, argv, &args) != -1) return nullptr;
  ZelLoopState* loop = ZelLoopBegin(args);
  int code = 0;
  if (ZelLoopStart(loop, &code) != 1) {
    ZelLoopEnd(loop);
    return nullptr;
  }
  return loop;
}

void PointerToCircuit(Display* dpy, int cx, int cy) { PointerToWindow(dpy, ZEL_WDW_CIRCUIT, cx, cy); }

// Returns void because ASSERT_NE needs it; when the window is missing, rx and ry stay as the
// caller set them.
void RootPoint(Display* dpy, int slot, int cx, int cy, int* rx, int* ry) {
  const IconWindow& w = gasIconWdw[slot];
  Window xw = vok_XWindow_of(w.id);
  ASSERT_NE(xw, 0u);
  int px = static_cast<int>(cx * gfZelXScale);
  // Circuit y grows upwards and window y downwards. With h = 400 and a scale of 1, cy = 0 gives
  // row 399 and cy = 399 gives row 0.
  int py = static_cast<int>((w.h - 1 - cy) * gfZelYScale);
  Window child;
  XTranslateCoordinates(dpy, xw, DefaultRootWindow(dpy), px, py, rx, ry, &child);
}

void PointerToWindow(Display* dpy, int slot, int cx, int cy) {
  int rx = 0, ry = 0;
  RootPoint(dpy, slot, cx, cy, &rx, &ry);
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx, ry, CurrentTime);
  XSync(dpy, False);
}

void Button(Display* dpy, int button, bool down) {
  XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), down ? True : False, CurrentTime);
  XSync(dpy, False);
}

void Click(Display* dpy, int button) {
  Button(dpy, button, true);
  Button(dpy, button, false);
}

// Two deadlines run together: the quiet one is renewed after each handled event, the 5 second one
// is fixed and stops a stream of events that never pauses.
void Pump(ZelLoopState* loop, Display* dpy, int quiet_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  auto quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(quiet_ms);
  while (std::chrono::steady_clock::now() < end && std::chrono::steady_clock::now() < quiet) {
    if (dpy) XSync(dpy, False);
    if (!vok_peek_event()) {
      usleep(5000);
      continue;
    }
    int code = 0;
    EXPECT_EQ(ZelLoopIteration(loop, &code), 1);
    quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(quiet_ms);
  }
  // What is queued when the time is up is handled still: a test descheduled
  // on a busy machine would skip the events it caused.
  // Only what is queued now: handling an event may queue another.
  if (dpy) XSync(dpy, False);
  Display* editor = vok_XDisplay();
  // The count is taken once, so events queued by the handling itself don't prolong the loop.
  // QueuedAfterFlush also reads what has already arrived on the connection, without blocking.
  for (int k = editor ? XEventsQueued(editor, QueuedAfterFlush) : 0; k > 0 && vok_peek_event(); --k) {
    int code = 0;
    EXPECT_EQ(ZelLoopIteration(loop, &code), 1);
  }
}

void Key(Display* dpy, KeySym ks, KeySym modifier) {
  // A keycode of 0 means that there is no modifier to hold, either because none was asked for or
  // because the keyboard has no key for it.
  KeyCode m = modifier ? XKeysymToKeycode(dpy, modifier) : 0;
  KeyCode k = XKeysymToKeycode(dpy, ks);
  if (m) XTestFakeKeyEvent(dpy, m, True, CurrentTime);
  XTestFakeKeyEvent(dpy, k, True, CurrentTime);
  XTestFakeKeyEvent(dpy, k, False, CurrentTime);
  if (m) XTestFakeKeyEvent(dpy, m, False, CurrentTime);
  XSync(dpy, False);
  usleep(30000);
}

bool RunLoopUntil(ZelLoopState* loop, const std::function<bool()>& done, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    if (!vok_peek_event()) {
      usleep(10000);
      continue;
    }
    int code = 0;
    EXPECT_EQ(ZelLoopIteration(loop, &code), 1);
  }
  // Asked once more, as the last iteration may have met the condition just when the time ran out.
  return done();
}

// Searches depth first, the window itself before its children. A window with the right title that
// is not viewable is passed over, but its children are still searched.
Window FindTitled(Display* d, Window w, const char* title) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    bool match = std::string(name) == title;
    XFree(name);
    XWindowAttributes a;
    if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n))
    for (unsigned k = 0; k < n && !found; ++k) found = FindTitled(d, children[k], title);
  if (children) XFree(children);
  return found;
}

// Walks from the last unit backwards, so of several open dialogs with the same title the one
// nearest the end wins.
unitptr DialogTitled(const std::string& title) {
  for (unitptr u = ROOT ? ROOT->last : nullptr; u; u = u->prev) {
    if (!vok_is_input_window_unit(u) || !vok_input_window_is_open(u)) continue;
    int id = ctrl_unit(W_GETWID, u);
    const char* t = id >= 0 ? vok_wintitle_of(id) : nullptr;
    if (t && title == t) return u;
  }
  return ROOT ? ROOT->last : nullptr;
}

std::thread AnswerDialog(const char* title, std::vector<Reply> replies, std::atomic<bool>* answered, int seconds) {
  *answered = false;
  // Copied because the caller's title may be gone before the thread reads it. The reply labels and
  // answered remain plain pointers and must outlive the thread.
  std::string t = title;
  return std::thread([t, replies, answered, seconds] {
    Display* d = XOpenDisplay(nullptr);
    // The machine is shared: the window may take long to appear.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    Window w = 0;
    while (d && !(w = FindTitled(d, DefaultRootWindow(d), t.c_str())) && std::chrono::steady_clock::now() < end)
      usleep(25000);
    if (w) {
      usleep(150000);
      XWarpPointer(d, None, w, 0, 0, 0, 0, 5, 5);
      XSync(d, False);
      for (const Reply& r : replies) {
        if (r.label) {
          // Unit lookup and warp need the lock; the click follows after its release, so the
          // editor's thread can handle it.
          vok_get_graphics();
          if (unitptr u = DialogTitled(t)) vok_warp_pointer_to_button(r.label, u);
          vok_release_graphics();
          XSync(d, False);
          Click(d, 1);
        } else {
          Key(d, r.key, r.modifier);
        }
        usleep(300000);
      }
      while (FindTitled(d, DefaultRootWindow(d), t.c_str()) && std::chrono::steady_clock::now() < end) usleep(25000);
      *answered = !FindTitled(d, DefaultRootWindow(d), t.c_str());
    }
    if (d) XCloseDisplay(d);
  });
}

// A thread already joined or never started is skipped. Otherwise all held levels of the lock are
// released, since the answering thread takes it for button clicks, and restored afterwards.
void JoinAnswer(std::thread& t) {
  if (!t.joinable()) return;
  int held = vok_graphics_held();
  for (int i = 0; i < held; ++i) vok_release_graphics();
  t.join();
  for (int i = 0; i < held; ++i) vok_get_graphics();
}

ZelLoopState* EditorOnDisplayTest::loop = nullptr;
Display* EditorOnDisplayTest::dpy = nullptr;

void EditorOnDisplayTest::StartEditor(const std::string& name, const std::string& init) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  loop = StartEditorOnDisplay(name, init);
  ASSERT_NE(loop, nullptr);
  dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
}

// The pointers are cleared because suites derived from this class share these statics, and a later
// StartEditor fills them again.
void EditorOnDisplayTest::StopEditor() {
  if (dpy) XCloseDisplay(dpy);
  dpy = nullptr;
  ZelLoopEnd(loop);
  loop = nullptr;
}

}  // namespace zt
