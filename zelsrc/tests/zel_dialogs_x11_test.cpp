// The Prefs and Control dialogs on the private display, driven by real
// clicks: Prefs shows the steps and adapt setting a loaded circuit brought
// and Ok keeps them; RESET in the Control dialog starts a program unit again.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "canvas/windows.h"
#include "model/dialog_entries.h"
#include "shell/circuits.h"
#include "shell/commands.h"
#include "shell/load.h"
#include "shell/main_loop.h"
#include "shell/menu.h"
#include "shell/run.h"
#include "shell/startup.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

std::atomic<bool> g_answered{false};
std::atomic<bool> g_clicked{false};

class DialogsOnDisplay : public ::testing::Test {
 protected:
  static ZelLoopState* loop;
  static Display* dpy;

  static void SetUpTestSuite() {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    // The exit-status file stays in the test's own directory.
    ASSERT_EQ(::chdir(zt::TempDir("dlgx11").c_str()), 0);
    loop = zt::StartEditorOnDisplay("dlgx11", "-ModuleWdwOn 1 -CircuitWdwXll 300 -CircuitWdwYll 100\n");
    ASSERT_NE(loop, nullptr);
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
  }
  static void TearDownTestSuite() {
    if (dpy) XCloseDisplay(dpy);
    ZelLoopEnd(loop);
  }
  void SetUp() override {
    for (int n = 4; n >= 0; --n) {
      ZelSetCurrentCircuit(n);
      ZelCmdClear(1);
    }
  }

  static void Click() {
    XSync(dpy, False);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
  }
  static bool RunUntil(const std::function<bool()>& done) { return zt::RunLoopUntil(loop, done, 15); }
  // Clicks a menu entry and runs the loop until done(); the pointer then
  // leaves the menu, which keeps the events while it is inside.
  static bool ClickMenu(int entry, const std::function<bool()>& done) {
    vok_warp_pointer_to_button(gacZelCommands[entry], guMenue);
    Click();
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), 1200, 1000, CurrentTime);
    XSync(dpy, False);
    return RunUntil(done);
  }
  // A helper thread: once the modal dialog is open, look() sees it, then its
  // buttons are clicked in turn (g_clicked); g_answered when it closed.
  static std::thread Answer(unitptr dialog, std::vector<const char*> labels, std::function<void()> look = {}) {
    g_answered = false;
    g_clicked = false;
    return std::thread([dialog, labels, look] {
      Display* d = XOpenDisplay(nullptr);
      auto open = [dialog] {
        vok_get_graphics();
        bool o = vok_input_window_is_open(dialog);
        vok_release_graphics();
        return o;
      };
      for (int k = 0; k < 600 && d && !open(); ++k) usleep(25000);
      if (d && open()) {
        usleep(200000);
        if (look) {
          vok_get_graphics();
          look();
          vok_release_graphics();
        }
        for (const char* label : labels) {
          vok_get_graphics();
          vok_warp_pointer_to_button(label, dialog);
          vok_release_graphics();
          XSync(d, False);
          XTestFakeButtonEvent(d, 1, True, CurrentTime);
          XTestFakeButtonEvent(d, 1, False, CurrentTime);
          XSync(d, False);
          usleep(400000);
        }
        g_clicked = true;
        for (int k = 0; k < 100 && open(); ++k) usleep(25000);
        g_answered = !open();
      }
      if (d) XCloseDisplay(d);
    });
  }
  // The helper has clicked and the dialog is closed (seen by this thread,
  // which holds the graphics lock between loop iterations).
  static std::function<bool()> Closed(unitptr dialog) {
    return [dialog] { return g_clicked && !vok_input_window_is_open(dialog); };
  }
  // Lets the helper take the graphics lock while it is joined.
  static void Join(std::thread& t) {
    int held = vok_graphics_held();
    for (int i = 0; i < held; ++i) vok_release_graphics();
    t.join();
    for (int i = 0; i < held; ++i) vok_get_graphics();
  }
  static void LoadExample() {
    std::string spec = std::string(ZEL_EXAMPLES_DIR) + "/fibonacci.VOK";
    std::vector<char> buf(spec.begin(), spec.end());
    buf.resize(512, 0);
    char* request[21] = {buf.data()};
    ZelCmdLoad(request, 8);
    ASSERT_EQ(ZelLastLoadFailed(), 0);
  }
  static std::string Step() {
    testing::internal::CaptureStdout();
    ZelCmdStep(nullptr);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
};
ZelLoopState* DialogsOnDisplay::loop = nullptr;
Display* DialogsOnDisplay::dpy = nullptr;

// The example's status line says 10 steps with adapt.
TEST_F(DialogsOnDisplay, PrefsShowAndKeepTheSettingsOfALoadedCircuit) {
  ASSERT_NE(guPrefs, nullptr);
  LoadExample();
  ASSERT_EQ(ZelGetCurrentCircuit(), 0);
  EXPECT_EQ(giPrefSteps, 10);
  EXPECT_EQ(giPrefAdapt, 1);
  std::atomic<float> steps{-1}, adapt{-1};
  std::thread t = Answer(guPrefs, {"Ok"}, [&] {
    steps = *ZelValuePin(guPrefs, 0, 0);
    adapt = *ZelValuePin(guPrefs, 0, 5);
  });
  EXPECT_TRUE(ClickMenu(ZEL_CMD_PREFS, Closed(guPrefs)));
  Join(t);
  EXPECT_TRUE(g_answered);
  EXPECT_EQ(steps, 10.0f);  // what the dialog showed for circuit #0
  EXPECT_GT(adapt, 0.0f);
  EXPECT_EQ(giPrefSteps, 10);  // Ok kept the circuit's own settings
  EXPECT_EQ(giPrefAdapt, 1);
  // They belong to the buffer: leaving it and coming back keeps them.
  ZelSetCurrentCircuit(1);
  ZelSetCurrentCircuit(0);
  EXPECT_EQ(giPrefSteps, 10);
  EXPECT_EQ(giPrefAdapt, 1);
}

TEST_F(DialogsOnDisplay, ResetInTheControlDialogStartsTheProgramAgain) {
  ASSERT_NE(ZelControlDialog(), nullptr);
  LoadExample();
  Step();
  Step();
  EXPECT_EQ(Step(), "step 3: fibonacci 2\n");
  std::thread t = Answer(ZelControlDialog(), {"RESET", "Ok"});
  EXPECT_TRUE(ClickMenu(ZEL_CMD_CONTROL, Closed(ZelControlDialog())));
  Join(t);
  EXPECT_TRUE(g_answered);
  EXPECT_EQ(Step(), "step 1: fibonacci 1\n");
  EXPECT_EQ(Step(), "step 2: fibonacci 1\n");
}

}  // namespace
