// The Move command on the private display: the selection of an open
// container moves out into its host when "keep" is clicked in the command's
// question, and the moved icon is wired directly to the outside source.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "canvas/bottom_menu.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/dialog_entries.h"
#include "model/fields.h"
#include "model/icons.h"
#include "model/wires.h"
#include "shell/circuits.h"
#include "shell/commands.h"
#include "shell/load.h"
#include "shell/main_loop.h"
#include "shell/menu.h"
#include "shell/startup.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

// Written by the helper thread and polled by the test thread through the predicate given to
// ClickMenu, hence atomic.
std::atomic<bool> g_clicked{false};
// Starts at -1 so that a value never read from the dialog can't pass for the 0 the test expects.
std::atomic<float> g_choice{-1};

// The test thread runs the editor loop while a helper thread with its own display connection
// clicks in the dialog. Loop and connection are static, so the whole suite shares one editor.
class MoveOnDisplay : public ::testing::Test {
 protected:
  static ZelLoopState* loop;
  static Display* dpy;

  static void SetUpTestSuite() {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    ASSERT_EQ(::chdir(zt::TempDir("wrapx11").c_str()), 0);
    loop = zt::StartEditorOnDisplay("wrapx11", "-ModuleWdwOn 1 -CircuitWdwXll 300 -CircuitWdwYll 100\n");
    ASSERT_NE(loop, nullptr);
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    ASSERT_EQ(ZelAddDynamicFolder(ZEL_TESTFOLDER, "ztest"), 1);
  }
  static void TearDownTestSuite() {
    if (dpy) XCloseDisplay(dpy);
    ZelLoopEnd(loop);
  }
  // Press and release are both sent before any event is handled here, so the editor's loop sees
  // them when the caller next runs it.
  static void Click() {
    XSync(dpy, False);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
  }
  // Clicks a command's menu button, then takes the pointer off it before the loop runs; the button
  // events carry the position at which they happened. Returns whether done held within 15 seconds.
  static bool ClickMenu(int entry, const std::function<bool()>& done) {
    vok_warp_pointer_to_button(gacZelCommands[entry], guMenue);
    Click();
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), 1200, 1000, CurrentTime);
    XSync(dpy, False);
    return zt::RunLoopUntil(loop, done, 15);
  }
  // A helper thread: once the choice box is mapped (the last dialog under
  // the runtime's root), its buttons are clicked in turn; the toggle's value
  // is noted before the last click.
  static std::thread Answer(std::vector<const char*> labels) {
    // Reset before the thread starts, so that results of an earlier call can't satisfy the new
    // wait.
    g_clicked = false;
    g_choice = -1;
    // The vector is copied into the thread but its strings are not, so the labels must outlive it;
    // literals do.
    return std::thread([labels] {
      Display* d = XOpenDisplay(nullptr);
      // Finding the titled window is not enough: the last unit under ROOT must also be something
      // other than the menu. ROOT is read under the graphics lock because the test thread works on
      // the same units.
      auto box = [d] {
        if (!zt::FindTitled(d, DefaultRootWindow(d), "Choice")) return static_cast<unitptr>(nullptr);
        vok_get_graphics();
        unitptr u = ROOT->last;
        bool open = u && u != guMenue;
        vok_release_graphics();
        return open ? u : nullptr;
      };
      unitptr u = nullptr;
      // Polls up to 1200 times with 25 ms pauses, so it waits at least 30 seconds before giving
      // up.
      for (int k = 0; k < 1200 && d && !(u = box()); ++k) usleep(25000);
      if (d && u) {
        usleep(200000);
        for (size_t k = 0; k < labels.size(); ++k) {
          // With three labels this holds at k = 2, after both earlier clicks took effect and while
          // the dialog is still there to be read.
          if (k + 1 == labels.size()) {
            vok_get_graphics();
            g_choice = *ZelValuePin(u, 0, 0);
            vok_release_graphics();
          }
          // The lock covers just the lookup and the warp; it is free during the click and the
          // pause, so the editor can react.
          vok_get_graphics();
          vok_warp_pointer_to_button(labels[k], u);
          vok_release_graphics();
          XSync(d, False);
          XTestFakeButtonEvent(d, 1, True, CurrentTime);
          XTestFakeButtonEvent(d, 1, False, CurrentTime);
          XSync(d, False);
          usleep(400000);
        }
        g_clicked = true;
      }
      if (d) XCloseDisplay(d);
    });
  }
  // The helper needs the graphics lock, so joining while this thread holds it would deadlock. The
  // lock may be held several times over: every level is released, then taken again.
  static void Join(std::thread& t) {
    int held = vok_graphics_held();
    for (int i = 0; i < held; ++i) vok_release_graphics();
    t.join();
    for (int i = 0; i < held; ++i) vok_get_graphics();
  }
  // The answer to the creation dialog must be scripted before icon_unit asks for it.
  // Pins(guRootIcon, 40, 200, 0, 1) scripts "0=0 1=1 2=1 3=1 4=0 5=0 Ok".
  static unitptr Pins(unitptr host, int x, int y, int nin, int nout) {
    vok_script_answer("Create_Unit*",
                      ("0=" + std::to_string(nin) + " 1=" + std::to_string(nout) + " 2=1 3=1 4=0 5=0 Ok").c_str());
    unitptr icon = icon_unit(x, y, "pins", nullptr, nullptr, nullptr, host);
    RepositionLastIcon(host);
    return icon;
  }
};
ZelLoopState* MoveOnDisplay::loop = nullptr;
Display* MoveOnDisplay::dpy = nullptr;

TEST_F(MoveOnDisplay, KeepWiresMovesTheSelectionOutOfAnOpenContainer) {
  ZelSetCurrentCircuit(0);
  ZelCmdClear(1);
  gasIconWdw[ZEL_WDW_CIRCUIT].shown = guRootIcon;
  unitptr src = Pins(guRootIcon, 40, 200, 0, 1);
  vok_script_answer("Create_Unit*", "Ok");
  vok_script_answer("Parameters*", "0=\"box\" Ok");
  unitptr box = icon_unit(250, 200, "container", nullptr, nullptr, nullptr, guRootIcon);
  ASSERT_NE(box, nullptr);
  RepositionLastIcon(guRootIcon);
  while (ZelWrappedUnit(box)->nout) ZelRemoveField(0, 1, box);
  ASSERT_EQ(ZelWrappedUnit(box)->ninp, 1);
  unitptr m = Pins(box, 100, 200, 1, 0);
  ASSERT_NE(src, nullptr);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(wire_unit(src, box, ZelWrappedUnit(src)->out[0], ZelWrappedUnit(box)->inp[0], 0, 2, guRootIcon), nullptr);
  RepositionLastIcon(guRootIcon);
  ASSERT_NE(wire_unit(box, m, ZelWrappedUnit(box)->inp[0], ZelWrappedUnit(m)->inp[0], 0, 2, box), nullptr);
  RepositionLastIcon(box);
  // The container's input pin itself is the writer seen by m, not the outside source; the move has
  // to change this.
  ASSERT_EQ(ZelWrappedUnit(m)->inp[0]->pins[0]->writer, ZelWrappedUnit(box)->inp[0]->pins[0]);

  // Open the container, select m, press Move; back in the host press it again.
  OpenIcon(box);
  ASSERT_EQ(gasIconWdw[ZEL_WDW_CIRCUIT].shown, box);
  ZelDeselectAllSubicons(box);
  ZelSelectIcon(m);
  ASSERT_TRUE(ClickMenu(ZEL_CMD_MOVE, [] { return ZelLoopMoveState()->info_box != nullptr; }));
  ZelCloseIcon();
  ASSERT_EQ(gasIconWdw[ZEL_WDW_CIRCUIT].shown, guRootIcon);
  // "keep" is clicked twice (clear, then keep again), then Ok.
  std::thread t = Answer({"keep", "keep", "Ok"});
  // The result is not asserted here: leaving the test before Join would destroy a joinable thread,
  // which terminates the program.
  ClickMenu(ZEL_CMD_MOVE, [m] { return g_clicked && !ZelLoopMoveState()->info_box && m->host == guRootIcon; });
  Join(t);
  EXPECT_TRUE(g_clicked);
  EXPECT_EQ(g_choice, 0.0f);
  EXPECT_EQ(m->host, guRootIcon);
  EXPECT_EQ(ZelWrappedUnit(m)->inp[0]->pins[0]->writer, ZelWrappedUnit(src)->out[0]->pins[0]);
  int into_box = 0;
  for (unitptr s = guRootIcon->first; s; s = s->next)
    if (WireRecord* r = ZelWireRecord(s)) into_box += r->destination == box;
  EXPECT_EQ(into_box, 0);
  // The container had one input field, which served the wire to m; it is gone along with that
  // wire.
  EXPECT_EQ(ZelWrappedUnit(box)->ninp, 0);
  ZelCmdClear(1);
}

}  // namespace
