#include "zel_x11_util.h"

#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <chrono>

#include "canvas/windows.h"
#include "shell/startup.h"
#include "zel_test_util.h"

namespace zt {

ZelLoopState* StartEditorOnDisplay(const std::string& name, const std::string& init_text, bool into_dir) {
  if (!std::getenv("DISPLAY")) {
    ADD_FAILURE() << "no DISPLAY";
    return nullptr;
  }
  std::string dir = TempDir(name);
  if (into_dir && ::chdir(dir.c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir;
  WriteFile(dir + "/init", init_text);
  static std::string init;
  init = "-@" + dir + "/init";
  static char* argv[] = {const_cast<char*>("zel"), nullptr, const_cast<char*>("-f"),
                         const_cast<char*>("/nonexistent"), nullptr};
  argv[1] = init.data();
  ZelLoopArgs args{};
  if (ZelStartUp(4, argv, &args) != -1) {
    ADD_FAILURE() << "start-up ended";
    return nullptr;
  }
  ZelLoopState* loop = ZelLoopBegin(args);
  int code = 0;
  if (ZelLoopStart(loop, &code) != 1) ADD_FAILURE() << "the loop's start ended with " << code;
  return loop;
}

bool RunLoopUntil(ZelLoopState* loop, const std::function<bool()>& done, int milliseconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    if (!vok_peek_event()) {
      usleep(10000);
      continue;
    }
    int code = 0;
    EXPECT_EQ(ZelLoopIteration(loop, &code), 1);
  }
  return done();
}

bool PointerToCircuit(Display* dpy, int cx, int cy) {
  const IconWindow& w = gasIconWdw[ZEL_WDW_CIRCUIT];
  Window xw = w.visible && w.id >= 0 ? vok_XWindow_of(w.id) : 0;
  if (!xw) {
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), 1200, 1000, CurrentTime);
    XSync(dpy, False);
    return false;
  }
  int px = static_cast<int>(cx * gfZelXScale);
  int py = static_cast<int>((w.h - 1 - cy) * gfZelYScale);
  int rx, ry;
  Window child;
  XTranslateCoordinates(dpy, xw, DefaultRootWindow(dpy), px, py, &rx, &ry, &child);
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx, ry, CurrentTime);
  XSync(dpy, False);
  return true;
}

}  // namespace zt
