// Run and the error dialog on the private display, driven by real XTest
// events: Esc breaks a Run after the question is answered; a warning of a
// unit opens the report window with the unit's icon.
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
#include <string>
#include <thread>
#include <vector>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "shell/errors.h"
#include "shell/main_loop.h"
#include "shell/run.h"
#include "shell/startup.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

// Keys typed through XTest on a connection of the calling thread.
struct Keyboard {
  Display* dpy = XOpenDisplay(nullptr);
  ~Keyboard() {
    if (dpy) XCloseDisplay(dpy);
  }
  void Key(KeySym ks, KeySym modifier = NoSymbol) { zt::Key(dpy, ks, modifier); }
  void PointerInto(Window w) {
    XWindowAttributes a;
    XGetWindowAttributes(dpy, w, &a);
    int rx, ry;
    Window child;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), a.width / 2, a.height / 2, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx, ry, CurrentTime);
    XSync(dpy, False);
  }
  // A viewable top-level window of that title other than `not_this`, or 0.
  Window Find(const char* title, Window not_this) {
    Window root_ret, parent, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &kids, &n)) return 0;
    for (unsigned k = 0; k < n && !found; ++k) {
      if (kids[k] == not_this) continue;
      XWindowAttributes a;
      if (!XGetWindowAttributes(dpy, kids[k], &a) || a.map_state != IsViewable) continue;
      char* name = nullptr;
      if (XFetchName(dpy, kids[k], &name) && name) {
        if (std::strcmp(name, title) == 0) found = kids[k];
        XFree(name);
      }
    }
    if (kids) XFree(kids);
    return found;
  }
};

// Answers the next windows of a title, one key sequence per window, from a
// thread of its own while the editor's thread waits in the dialog.
class Answerer {
 public:
  struct Answer {
    std::vector<std::pair<KeySym, KeySym>> keys;  // (key, modifier)
  };
  Answerer(const char* title, std::vector<Answer> answers)
      : title_(title), answers_(std::move(answers)), th_([this] { Loop(); }) {}
  ~Answerer() {
    stop_ = true;
    if (th_.joinable()) th_.join();
  }
  // Waits until the thread is done; the number of windows answered.
  int Finish() {
    if (th_.joinable()) th_.join();
    return answered_;
  }

 private:
  void Loop() {
    Keyboard kb;
    Window last = 0;
    for (const Answer& a : answers_) {
      Window w = 0;
      for (int k = 0; k < 1000 && !stop_ && !(w = kb.Find(title_, last)); ++k) usleep(10000);
      if (!w) return;
      kb.PointerInto(w);
      usleep(100000);
      for (const auto& key : a.keys) {
        kb.Key(key.first, key.second);
        usleep(200000);
      }
      last = w;
      ++answered_;
    }
  }
  const char* title_;
  std::vector<Answer> answers_;
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
  std::thread th_;
};

int g_calls = 0;
std::vector<int> g_esc_at;  // calls after which the spy types Esc
Keyboard* g_keyboard = nullptr;

int esc_spy(unitptr) {
  ++g_calls;
  for (int at : g_esc_at)
    if (at == g_calls) {
      g_keyboard->PointerInto(vok_XWindow_of(gasIconWdw[ZEL_WDW_CIRCUIT].id));
      g_keyboard->Key(XK_Escape);
    }
  return 0;
}

int warning_spy(unitptr u) {
  ++g_calls;
  vok_warning("%s: level too high\n", u->name);
  return 0;
}

class ExecOnDisplay : public ::testing::Test {
 protected:
  static ZelLoopState* loop;
  unitptr icon = nullptr;

  static void SetUpTestSuite() {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    loop = zt::StartEditorOnDisplay("execx11", "-ModuleWdwOn 1 -CircuitWdwXll 200 -CircuitWdwYll 100\n");
    ASSERT_NE(loop, nullptr);
    vok_get_graphics();  // as the main loop holds it while commands run
  }
  static void TearDownTestSuite() {
    vok_release_graphics();
    ZelLoopEnd(loop);
  }
  void SetUp() override {
    icon = zt::MakeContainerIcon(guRootIcon, nullptr, {});
    gasIconWdw[ZEL_WDW_CIRCUIT].shown = icon;
    g_calls = 0;
    ZelEnableErrorReport();
  }
  void TearDown() override {
    gasIconWdw[ZEL_WDW_CIRCUIT].shown = guRootIcon;
    RemoveUnit(icon);
  }
  unitptr SpyIcon(const char* name, vok_exec_fn exec) {
    unitptr u = primitive_unit(VOK_HOST, ZelWrappedUnit(icon));
    vok_name_unit(name, u);
    u->exec = exec;
    unitptr i = icon_unit(100, 100, nullptr, nullptr, nullptr, u, icon);
    zel_set_iconlabel(i, name);
    return i;
  }
};
ZelLoopState* ExecOnDisplay::loop = nullptr;

TEST_F(ExecOnDisplay, EscBreaksARunAfterTheQuestion) {
  SpyIcon("esc", esc_spy);
  Keyboard kb;
  g_keyboard = &kb;
  // Keys go to the window under the pointer: the circuit window.
  kb.PointerInto(vok_XWindow_of(gasIconWdw[ZEL_WDW_CIRCUIT].id));
  g_esc_at = {2, 4};
  giPrefSteps = 10;
  {
    // The first question is answered Cancel (Esc), the second Ok (Alt-Return).
    Answerer answer("Choice", {{{{XK_Escape, NoSymbol}}}, {{{XK_Return, XK_Alt_L}}}});
    ZelCmdRun(10);
    EXPECT_EQ(answer.Finish(), 2);
  }
  EXPECT_EQ(g_calls, 4);  // on after the first Esc, broken after the fourth step
  EXPECT_EQ(giZelExitFlag, 0);
  EXPECT_EQ(vok_exit_routine(), nullptr);
  g_esc_at.clear();
  g_keyboard = nullptr;
}

TEST_F(ExecOnDisplay, WarningOpensTheReportWithTheUnitsIcon) {
  unitptr other = SpyIcon("other", [](unitptr) { return 0; });
  unitptr warner = SpyIcon("warner", warning_spy);
  ZelSelectIcon(other);
  int warnings = WARNINGS_FOUND;
  {
    // Display (Alt-d) shows the icon; then Yes (Alt-Return) ends the report.
    Answerer answer("Choice", {{{{XK_d, XK_Alt_L}, {XK_Return, XK_Alt_L}}}});
    ZelCmdStep(nullptr);
    EXPECT_EQ(answer.Finish(), 1);
  }
  EXPECT_EQ(g_calls, 1);
  EXPECT_TRUE(isSelected(warner));
  EXPECT_FALSE(isSelected(other));
  EXPECT_EQ(guSelectedIcon, warner);
  EXPECT_EQ(WARNINGS_FOUND, warnings + 1);

  // No (Esc) switches the reports of this thread off; the counter still counts.
  {
    Answerer answer("Choice", {{{{XK_Escape, NoSymbol}}}});
    ZelCmdStep(nullptr);
    EXPECT_EQ(answer.Finish(), 1);
  }
  auto start = std::chrono::steady_clock::now();
  ZelCmdStep(nullptr);  // silent: no window to answer
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(g_calls, 3);
  EXPECT_EQ(WARNINGS_FOUND, warnings + 3);
  EXPECT_EQ(ZelErrorPrinterActive(), 0);
}

}  // namespace
